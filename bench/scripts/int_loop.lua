-- A 10,000,000-step loop of integer arithmetic.
local s = 0
for i = 1, 10000000 do
  s = (s + i * 3 - 1) % 1000003
end
return s
