-- 200,000 string-key table inserts, then reads.
local t = {}
for i = 1, 200000 do t["k" .. i] = i end
local s = 0
for i = 1, 200000 do s = s + t["k" .. i] % 7 end
return s
