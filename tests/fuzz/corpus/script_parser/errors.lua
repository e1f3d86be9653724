local function f()
  return function() return f, g end
end
x = (((((1)))))
f
(g)
