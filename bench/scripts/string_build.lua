-- 200,000 short strings made from numbers, and one string grown by 10,000 pieces.
local n = 0
for i = 1, 200000 do
  local s = i .. ":" .. i * 2
  n = n + #s
end
local big = ""
for i = 1, 10000 do big = big .. "ab" end
return n + #big
