-- The animation prelude: frame, fade, child and helper functions every animation script state
-- runs before the animation's own script. Frame numbers here are 1-based.

local frameDelay = 16  -- ms between frames shown by showFrame and frames

alpha = 1        -- the alpha the fade helpers track
alphadelta = 0   -- alpha change per shown frame
alphacount = 0   -- frames left in the current fade

function delay(ms)
  frameDelay = ms
end

function pause(ms)
  WaitLuaNextFrame(ms)
end

function showFrame()
  WaitLuaNextFrame(frameDelay)
end

function fadeout(n)
  alphadelta = -alpha / n
  alphacount = n
end

function fadein(n)
  alphadelta = (1 - alpha) / n
  alphacount = n
end

function setAlpha(a)
  alpha = a
  SetAlpha(a)
end

function frames(t)
  count = table.getn(t)
  for i = 1, count do
    frame = t[i]
    if alphacount ~= 0 then
      alpha = alpha + alphadelta
      SetAlpha(alpha)
      alphacount = alphacount - 1
      if alphacount == 0 then
        alphadelta = 0
      end
    end
    SetCurrentFrame(frame - 1)
    WaitLuaNextFrame(frameDelay)
  end
end

function loop(n, t)
  for i = 1, n do
    frames(t)
  end
end

function spin(a, b, c)
  if not b then
    b = a
    c = 0
  elseif not c then
    c = 1
  end
  Spin(a, b, c)
end

function spawn(t)
  return SpawnChild(t[1], t.anim or "DoAnim", t.x or 0, t.y or 0, t.image or "", t.mask or "")
end

-- Loads another file into this animation and plays one of its sequences inside the current script.
function run(t)
  if Load(t[1], t.image or "", t.mask or "") then
    local sequence = loadstring(GetScript() .. "; " .. (t.anim or "DoAnim") .. "()")
    if sequence then
      sequence()
    end
  end
end

function done()
  Done()
end

function halt()
  Halt()
end

function isPlaying(c)
  return ChildIsPlaying(c)
end

function endReferences()
end

function stopChildren()
  StopChildren()
end

function random(a, b)
  return Random(a, b)
end
