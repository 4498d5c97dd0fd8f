namespace basis {}
