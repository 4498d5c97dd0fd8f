/*
 * Declares an empty type for another file to include.
 */
#pragma once

struct Page {};
