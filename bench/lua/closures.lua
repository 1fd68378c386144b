-- Closures: creation, upvalue access and calls through function values.
local function counter()
  local c = 0
  return function(step)
    c = c + step
    return c
  end
end

local total = 0
for i = 1, 600000 do
  local f = counter()
  f(1)
  total = total + f(i)
end

local adders = {}
for i = 1, 100 do
  local k = i
  adders[i] = function(x) return x + k end
end
local v = 0
for rep = 1, 60000 do
  for i = 1, 100 do v = adders[i](v) end
end
if total <= 0 or v ~= 60000 * 5050 then error("closures: wrong result") end
