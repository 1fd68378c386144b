-- Screen prelude: constants, window constructors, styles, message waiting and modal dialogs.

LUA_PATH = "?;../?;../../?"

kPush = 0
kToggle = 1
kRadio = 2
kHAlignLeft = 0
kHAlignCenter = 1
kHAlignRight = 2
kVAlignTop = 0
kVAlignCenter = 4
kVAlignBottom = 8
kAllLayers = -1
kCenter = 80000
kMax = 160000
kDefault = 128
kPushButtonAlignment = 5
kRadioButtonAlignment = 4
kToggleButtonAlignment = 5
kCloseWindow = 1
kDefaultAction = 2
kButtonPress = 3
kPressAnyKey = 4
kQuitNow = 5
kModalClosed = 6

gReturnValue = nil
idtable = {}
gParent = {}
gCurrentDefaultStyle = {}
gCurID = 100
gBeginGroup = 0
gClosedWindows = {}
gMessageQueue = {}
gDialogTable = {}

-- ---- Construction ----

function Creating(typeName, t)
end

function CustomCreator(x)
end

function DoDialogCommand(index, f)
  f()
end

function MakeDialog(t)
  local saved = gCurrentDefaultStyle
  for i = 1, table.getn(t) do
    DoDialogCommand(i, t[i])
  end
  typename = t.typename
  gCurrentDefaultStyle = saved
  if typename then
    PostCreate(typename)
  end
end

function DoWindow(t)
  t.beginGroup = gBeginGroup
  gBeginGroup = 0
  t.create(t)
  MakeDialog(t)
  PopWindow()
end

function Window(t)
  if not t.create then
    Creating("Window", t)
    t.create = CreateWindow
  end
  return function() DoWindow(t) end
end

function Text(t)
  Creating("Text", t)
  t.create = CreateText
  return Window(t)
end

function TextEdit(t)
  Creating("TextEdit", t)
  t.create = CreateTextEdit
  return Window(t)
end

function Bitmap(t)
  Creating("Bitmap", t)
  t.create = CreateBitmap
  return Window(t)
end

function Button(t)
  Creating("Button", t)
  t.create = CreateButton
  return function()
    local label = GetTag(t, "label")
    if label then
      local tx = GetTag(t, "tx") or 0
      local ty = GetTag(t, "ty") or 0
      local tw = GetTag(t, "tw") or kMax
      local th = GetTag(t, "th") or kMax
      local kind = GetTag(t, "type")
      local growparent = (kind == kRadio)
      local alignment = kPushButtonAlignment
      if kind == kToggle then
        alignment = kToggleButtonAlignment
      elseif kind == kRadio then
        alignment = kRadioButtonAlignment
      end
      local textfactory = GetTag(t, "textfactory") or "_text"
      table.insert(t, AppendStyle({font = t.font, flags = t.flags}))
      table.insert(t, Text({label = label, x = tx, y = ty, w = tw, h = th, name = "label", defflags = alignment,
                            factory = textfactory, growparent = growparent}))
    end
    DoWindow(t)
    if t.cleanup then
      t.cleanup()
    end
  end
end

function Group(t)
  return function() MakeDialog(t) end
end

function SetBeginGroup()
  gBeginGroup = 1
end

function BeginGroup()
  return function() SetBeginGroup() end
end

function SelectLayer(layer)
  return function() DoSelectLayer(layer) end
end

function SetFocus(name)
  return function() RealSetFocus(name) end
end

function SetDefault(x)
  return function() end
end

-- ---- Styles ----

function GetTag(t, key, inChain)
  local v = t[key]
  if v ~= nil and v ~= false then
    return v
  end
  if not inChain then
    if gCurrentDefaultStyle then
      return GetTag(gCurrentDefaultStyle, key, true)
    end
  elseif t.parent then
    return GetTag(t.parent, key, true)
  end
  return nil
end

function SetDefaultStyle(s)
  gCurrentDefaultStyle = s
end

function SetStyle(s)
  return function() SetDefaultStyle(s) end
end

function AppendStyle(s)
  return function()
    s.parent = gCurrentDefaultStyle
    SetDefaultStyle(s)
  end
end

-- ---- Values and geometry ----

function MakeAbsRect(x1, y1, x2, y2)
  return {x1, y1, x2, y2}
end

function MakeRect(x, y, w, h)
  x1 = x
  y1 = y
  if w < kSProportional then
    x1 = x1 + w + 1
    w = -w
  end
  if h < kSProportional then
    y1 = y1 + h + 1
    h = -h
  end
  return {x1, y1, x1 + w - 1, y1 + h - 1}
end

function Color(r, g, b, a)
  if not a then
    return {r / 255, g / 255, b / 255, 1}
  end
  return {r / 255, g / 255, b / 255, a / 255}
end

function FColor(r, g, b, a)
  if not a then
    return {r, g, b, 1}
  end
  return {r, g, b, a}
end

function DistributeX(n)
  divisor = n + 1
  d = {}
  for i = 1, n do
    d[i] = i / divisor * gDialogWidth
  end
  return d
end

function DistributeY(n)
  local t = {}
  for i = 1, n do
    t[i] = i / (n + 1) * gDialogHeight
  end
  return t
end

function Push(v)
  table.insert(gParent, 1, v)
end

function Pop()
  table.remove(gParent, 1)
end

function GetString(label, a1, a2, a3, a4, a5)
  return _GetString(label, a1 or "", a2 or "", a3 or "", a4 or "", a5 or "")
end

function SetBitmap(name, image, scale)
  _SetBitmap(name, image, scale or 1)
end

-- ---- Messages and modal dialogs ----

function WaitForMessage(ms)
  local msg, callback = HandleGetMessage(ms)
  if callback then
    gYieldResult = callback()
  else
    local n = table.getn(gMessageQueue)
    if n > 0 then
      local f = table.remove(gMessageQueue, n)
      gYieldResult = f()
    end
  end
  return msg
end

function FlushMessages()
  message = HandleGetMessage(1)
  while message do
    message = HandleGetMessage(1)
  end
  gMessageQueue = {}
end

function Yield()
  return coroutine.yield()
end

function Pause(ms, anyKey)
  local stop = GetTimer() + ms
  while GetTimer() < stop do
    local msg = WaitForMessage(stop - GetTimer())
    if anyKey and msg and msg.type == kPressAnyKey then
      DebugOut("Pause received key")
      return
    end
  end
end

function WaitForCloseMessage(id)
  while true do
    local msg = WaitForMessage()
    if msg then
      gLastMessage = msg
      if msg.type == kModalClosed then
        if msg.name == id then
          return
        end
        gClosedWindows[msg.name] = true
      end
    end
    if gClosedWindows[id] then
      gClosedWindows[id] = nil
      return
    end
  end
end

function ModalReturn(v)
  gReturnValue = v
end

function ReadFile(name)
  dofile("assets/" .. name)
end

function DoModal(file)
  local id = PushModal(file)
  ReadFile(file)
  WaitForCloseMessage(id)
  local v = gReturnValue
  gReturnValue = nil
  return v
end

function DisplayDialog(t)
  local file = t[1]
  if file == nil or file == "" then
    DebugOut("DisplayDialog called with empty script; aborting")
    return
  end
  DebugOut("DisplayDialog " .. file .. " started! :" .. t.body)
  local id = PushModal(file)
  gDialogTable = t
  ReadFile(file)
  WaitForCloseMessage(id)
  local v = gReturnValue
  gReturnValue = nil
  return v
end

function CloseWindow(v)
  PostMessage(CreateNamedMessage(kCloseWindow, "Close"))
  if v ~= nil then
    ModalReturn(v)
  end
end

function PopModal(v)
  if v ~= nil then
    ModalReturn(v)
  end
  DoPopModal()
end

function SwapToModal(file)
  ClearModalChildren()
  ReadFile(file)
end

function DisplaySplash(movie, image, time)
  local id = PushModal()
  inMovie = StartMovie(movie)
  if not inMovie then
    MakeDialog({Bitmap({name = "splashimage", image = image})})
  else
    time = 50
  end
  if inMovie or ImageLoaded("splashimage") then
    while true do
      local msg = WaitForMessage(time)
      if not msg and not inMovie then
        break
      end
      if msg and (msg.type == kCloseWindow or (msg.type == kModalClosed and msg.name == id) or
                  msg.type == kPressAnyKey) then
        break
      end
      if inMovie and not IsMoviePlaying() then
        break
      end
    end
  end
  if inMovie then
    StopMovie()
  end
  PopModal()
  Pause(10)
end
