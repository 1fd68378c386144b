-- String building: concatenation, buffers through table.concat, format, sub and find.
local parts = {}
local count = 0
for i = 1, 200000 do
  count = count + 1
  parts[count] = "item" .. i .. ";"
end
local big = table.concat(parts)

local s = ""
for i = 1, 8000 do
  s = s .. "x"
end

local out = {}
for i = 1, 100000 do
  out[i] = string.format("%d:%s", i, "v")
end

local found = 0
for i = 1, 100000 do
  local piece = string.sub(big, i, i + 10)
  if string.find(piece, "item", 1, true) then found = found + 1 end
end
if string.len(s) ~= 8000 or found == 0 or string.len(out[100000]) ~= 8 then
  error("strings: wrong result")
end
