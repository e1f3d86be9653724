x = 1.5 3x 1e3 "open
