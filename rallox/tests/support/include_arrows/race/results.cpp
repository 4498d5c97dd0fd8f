/*
 * Defines one global object of the included header's type.
 */
#include "menu/page.hpp"

Page page;
