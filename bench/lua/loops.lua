-- Numeric loops: nested for loops with arithmetic on locals.
local sum = 0
for i = 1, 3000 do
  local x = i * 0.5
  for j = 1, 3000 do
    sum = sum + x * j - j / 4
  end
end
local k, w = 0, 0
while k < 3000000 do
  k = k + 1
  w = w + k * 2
end
if sum <= 0 or w <= 0 then error("loops: wrong result") end
