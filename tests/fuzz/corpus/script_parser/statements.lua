local t = {1, 2, x = 'y', [3] = L"wide", f()}
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
for i = 1, 10, 2 do t[i] = i * 2 end
for k, v in pairs(t) do if v then break end end
while x do if y then continue end z() end
repeat local r = f() if r then continue end until r
function a.b.c:m(p, ...) return self, ..., #p end
local s = "a" .. "b" .. c
x, y.z, w[1] = 1, 2
do local q end
return f(...)
