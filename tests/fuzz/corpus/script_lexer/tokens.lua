local x = 0x7fffffff << 2 >> 1 ^^ 3 & 4 | 5
if x ~= 1 then continue end
