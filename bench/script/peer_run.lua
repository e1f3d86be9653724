-- Runs one benchmark script (arg[1]) in the peer engine three times and
-- writes "result best-milliseconds" into the file arg[2].
local run = assert(loadfile(arg[1]))
local best, result
for i = 1, 3 do
  local start = os.clock()
  result = run()
  local ms = (os.clock() - start) * 1000
  if best == nil or ms < best then best = ms end
end
local out = assert(io.open(arg[2], "w"))
out:write(tostring(result), " ", string.format("%.1f", best), "\n")
out:close()
