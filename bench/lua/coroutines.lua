-- Coroutine switches: a generator resumed repeatedly and a wrapped producer.
local function gen(n)
  for i = 1, n do coroutine.yield(i) end
  return 0
end

local co = coroutine.create(gen)
local sum = 0
local ok, v = coroutine.resume(co, 1500000)
while v ~= 0 do
  sum = sum + v
  ok, v = coroutine.resume(co)
end

local total = 0
for rep = 1, 300 do
  local producer = coroutine.wrap(function()
    for i = 1, 2000 do coroutine.yield(i) end
    return nil
  end)
  local x = producer()
  while x do
    total = total + x
    x = producer()
  end
end
if sum ~= 1125000750000 or total ~= 300 * 2001000 then error("coroutines: wrong result") end
