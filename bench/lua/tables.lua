-- Table insertion and lookup: array part, hash part with string keys, field access.
local n = 400000
local arr = {}
for i = 1, n do arr[i] = i * 2 end
local total = 0
for rep = 1, 15 do
  for i = 1, n do total = total + arr[i] end
end

local keys = {}
for i = 1, 1000 do keys[i] = "key" .. i end
local map = {}
for rep = 1, 600 do
  for i = 1, 1000 do
    local k = keys[i]
    map[k] = (map[k] or 0) + i
  end
end

local point = { x = 1, y = 2, z = 3 }
local acc = 0
for i = 1, 3000000 do
  point.x = point.x + 1
  acc = acc + point.y * point.z
end
if total ~= 15 * n * (n + 1) or map.key10 ~= 6000 or acc ~= 18000000 then
  error("tables: wrong result")
end
