-- 1,000,000 integer-key table inserts, then reads.
local t = {}
for i = 1, 1000000 do t[i] = i % 1000 end
local s = 0
for i = 1, 1000000 do s = s + t[i] end
return s
