s = "a\x41\65\n\
" .. L"\x263A" .. [==[long]=]
]==]
--[[ comment
]] -- line
