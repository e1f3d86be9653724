-- The update flow of the program's own screen. The skin ("generic_mergebox")
-- says where the run stands; the flow answers with the engine's commands
-- ("mergebox"), the skin's commands, the status text and the confirm button.
-- The state "flow" drives the run; the state "watch" only shows a step that
-- the command line runs.

local SKIN = MODEL.other.generic_mergebox
local ENGINE = MODEL.mergebox

-- The skin's modes and start-up states.
local STORE, UPDATE, NOTHING = 1, 2, 3
local INIT_ENDED, INIT_REFUSED, INIT_STORE_INSTEAD = 1, 2, 3
local INIT_WAITING, INIT_MEDIUM_FOUND = 6, 7

local TEXT = {
  checking = L"Checking the update medium\x2026",
  waiting = L"Waiting for the update medium\x2026",
  found = L"Update medium found.",
  closing = L"Closing the navigation program\x2026",
  updating = L"Updating\x2026",
  storing = L"Storing the device status\x2026",
  updated = L"Update complete.",
  stored = L"Device status stored.",
  update_failed = L"Update failed.",
  store_failed = L"Storing the device status failed.",
  ok = L"OK",
  store_instead = L"Store device status",
}

Flow = {
  drives = false,      -- the state "flow" runs the update
  auto_confirm = false,
  initialised = 0,     -- the mode whose initialisation was asked for
  started = 0,         -- the mode whose pass was started
  ended = false,       -- the end is shown
  leaving = false,     -- the OK that leaves is shown
  action = nil,        -- what the confirm button does
}

local function ShowStatus(text)
  if ui.status_text == text then return end
  ui.status_text = text
  -- The engine's texts are narrow, the screen's own wide.
  debug_log((type(text) == "string" and "UI status: " or L"UI status: ") .. text)
end

local function HideButton()
  Flow.action = nil
  ui.confirm_shown = 0
  ui.confirm_text = L""
end

-- How long the button is on the screen before auto_confirm presses it.
local AUTO_CONFIRM_MS = 300

-- Presses the button once it has been shown long enough to be drawn: after
-- a long call the ticks come in a burst, faster than the frames.
local function PressWhenSeen(action, shown)
  if Flow.action ~= action then return end
  if getTickCount() - shown < AUTO_CONFIRM_MS then
    doDelayed(1, function() PressWhenSeen(action, shown) end)
  else
    Flow.Confirm()
  end
end

-- The confirm button with its caption and action. With auto_confirm the
-- flow presses it itself, once the screen has shown it.
local function ShowButton(caption, action)
  Flow.action = action
  ui.confirm_text = caption
  ui.confirm_shown = 1
  debug_log(L"UI button: " .. caption)
  if Flow.auto_confirm then PressWhenSeen(action, getTickCount()) end
end

local function ModeText(store_text, update_text)
  return Flow.mode == STORE and store_text or update_text
end

-- Leaves: the skin gives the screen back to the navigation program, then
-- the program closes. The button stays on the screen until it goes, but
-- does nothing more.
local function Exit()
  Flow.action = nil
  SKIN.on_exit()
  screen:EXIT()
end

-- The engine's error text, else the step's own failure text.
local function ShowFailure()
  local text = ENGINE.error_type()
  if text == nil or text == "" then text = ModeText(TEXT.store_failed, TEXT.update_failed) end
  ShowStatus(text)
end

-- The end of the run: its text, then the OK that leaves.
local function End(failed)
  if not Flow.ended then
    Flow.ended = true
    if failed then ShowFailure() else ShowStatus(ModeText(TEXT.stored, TEXT.updated)) end
  end
  if Flow.drives and not Flow.leaving then
    Flow.leaving = true
    ShowButton(TEXT.ok, Exit)
  end
end

-- The refused update: the user may store the device status instead; with
-- auto_confirm the run ends with the refusal.
local function StoreInstead()
  HideButton()
  if Flow.auto_confirm then
    Exit()
  else
    SKIN.init_status = INIT_STORE_INSTEAD
  end
end

-- Closes the navigation program and starts the pass; called a few ticks
-- after the closing text, so that the screen shows it while the skin
-- waits for the navigation program.
local function StartPass()
  SKIN.shutdown_navi()
  ShowStatus(ModeText(TEXT.storing, TEXT.updating))
  if Flow.mode == UPDATE then ENGINE.start_update() else ENGINE.start_store_status() end
end

function Flow.Begin(drives)
  Flow.drives = drives
  Flow.auto_confirm = _escript('SysConfig.get("generic_mergebox", "auto_confirm", 0)')() ~= 0
  if drives then SKIN.focus_me() end
  Flow.Update()
end

-- Runs after every change of the skin's mode, start-up state and progress.
function Flow.Update()
  local mode = SKIN.current_mode()
  local init = SKIN.init_status()
  Flow.mode = mode
  if Flow.ended then return End() end
  if mode == NOTHING then return End(true) end
  if mode == 0 then
    if init == INIT_WAITING then
      ShowStatus(TEXT.waiting)
    elseif init == INIT_MEDIUM_FOUND then
      ShowStatus(TEXT.found)
    elseif init == INIT_ENDED then
      End(true)
    else
      ShowStatus(TEXT.checking)
    end
    return
  end
  if SKIN.progress() == 100 then return End(ENGINE.result() ~= 0) end
  if not Flow.drives then
    if SKIN.progress() > 0 then ShowStatus(ModeText(TEXT.storing, TEXT.updating)) end
    return
  end
  if Flow.started == mode then return end
  if Flow.initialised ~= mode then
    Flow.initialised = mode
    HideButton()
    ShowStatus(TEXT.checking)
    if mode == UPDATE then ENGINE.init_update() else ENGINE.init_store_status() end
    -- An initialisation that ends inside the call changes the skin's state
    -- while this handler runs: look again once it has returned.
    doDelayed(1, Flow.Update)
    return
  end
  if init == INIT_REFUSED then
    if Flow.action ~= StoreInstead then
      ShowFailure()
      ShowButton(TEXT.store_instead, StoreInstead)
    end
  elseif init == INIT_ENDED then
    if ENGINE.result() ~= 0 then return End(true) end
    Flow.started = mode
    ShowStatus(TEXT.closing)
    doDelayed(2, StartPass)
  end
end

-- The confirm button's handler.
function Flow.Confirm()
  local action = Flow.action
  if action ~= nil then action() end
end
