-- Method calls: objects with a class table reached through __index, and inheritance.
local Point = {}
Point.__index = Point

function Point.new(x, y)
  return setmetatable({ x = x, y = y }, Point)
end

function Point:add(o)
  self.x = self.x + o.x
  self.y = self.y + o.y
  return self
end

function Point:dot(o)
  return self.x * o.x + self.y * o.y
end

local Point3 = setmetatable({}, { __index = Point })
Point3.__index = Point3

function Point3.new(x, y, z)
  local p = Point.new(x, y)
  p.z = z
  return setmetatable(p, Point3)
end

local a = Point.new(0, 0)
local b = Point.new(1, 2)
local d = 0
for i = 1, 1000000 do
  a:add(b)
  d = d + a:dot(b)
end
local c = Point3.new(1, 1, 1)
for i = 1, 500000 do
  c:add(b)
end
if a.x ~= 1000000 or c.y ~= 1000001 or d <= 0 then error("methods: wrong result") end
