local a, b, c = 1, 2, 3
local x = a + b & c | a ^^ b << 2 >> 1
local y = not (a == b) and a ~= b or a < b and a <= b or a > b and a >= b
local z = -a ^ 2 % 7 / 3 * 2 - 1 .. "s"
local w = 2 ^ 31 + 7 / 0 + (-2147483647 - 1) / -1
if 0 then w = 1 elseif nil then w = 2 else w = 3 end
