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

-- The screen's texts are keys of the language's dictionary
-- ("i18n/dictionary.lang" of the language package), translated when they
-- are shown: another language changes every text.
local TEXT = {
  checking = "Checking the update medium...",
  waiting = "Waiting for the update medium...",
  found = "Update medium found.",
  closing = "Closing the navigation program...",
  updating = "Updating...",
  storing = "Storing the device status...",
  updated = "Update complete.",
  stored = "Device status stored.",
  update_failed = "Update failed.",
  store_failed = "Storing the device status failed.",
  refused = "The update cannot be applied.",
  store_question = "Store the device status instead?",
  ok = "OK",
  close = "Close",
  store_instead = "Store device status",
}

-- The current language's text of a dictionary key.
local function Translate(key)
  return MODEL.regional.localize(key)
end

-- The click that a press of a button on the screen makes.
local function Click()
  MODEL.sound.play_effect(L"effects.ui.button")
end

Flow = {
  drives = false,      -- the state "flow" runs the update
  auto_confirm = false,
  initialised = 0,     -- the mode whose initialisation was asked for
  started = 0,         -- the mode whose pass was started
  begun = false,       -- the state is entered
  ended = false,       -- the end is shown
  failed = false,      -- the run ended with a failure
  leaving = false,     -- the way out is shown
  action = nil,        -- what the confirm button does
  refused = false,     -- the refusal is shown
  box = nil,           -- the message box on the screen: its buttons
}

local function ShowStatus(text)
  if ui.status_text == text then return end
  ui.status_text = text
  debug_log(L"UI status: " .. text)
end

local function HideButton()
  Flow.action = nil
  ui.confirm_shown = 0
  ui.confirm_text = L""
end

-- How long a button is on the screen before auto_confirm presses it.
local AUTO_CONFIRM_MS = 300

-- Presses once the button has been shown long enough to be drawn: after a
-- long call the ticks come in a burst, faster than the frames. `current`
-- tells whether the button is still the one shown.
local function PressWhenSeen(current, press, shown)
  if not current() then return end
  if getTickCount() - shown < AUTO_CONFIRM_MS then
    doDelayed(1, function() PressWhenSeen(current, press, shown) end)
  else
    press()
  end
end

-- The confirm button with its caption and action. With auto_confirm the
-- flow presses it itself, once the screen has shown it.
local function ShowButton(key, action)
  Flow.action = action
  ui.confirm_text = Translate(key)
  ui.confirm_shown = 1
  debug_log(L"UI button: " .. ui.confirm_text)
  if Flow.auto_confirm then
    PressWhenSeen(function() return Flow.action == action end, Flow.Confirm, getTickCount())
  end
end

-- A message box through the message-box manager: a title, two lines and
-- up to two buttons {key, action}; the last button is the one that closes
-- and the one auto_confirm presses. The box's layer shows the texts.
local function ShowBox(title, line1, line2, buttons)
  local described = {}
  for i, button in ipairs(buttons) do
    described[i] = {button[2], Translate(button[1])}
  end
  ui.box_title = title
  ui.box_line1 = line1
  ui.box_line2 = line2
  local count = table.getn(buttons)
  ui.box_other_shown = count > 1 and 1 or 0
  ui.box_other = count > 1 and described[1][2] or L""
  ui.box_last_shown = count > 0 and 1 or 0
  ui.box_last = count > 0 and described[count][2] or L""
  MODEL.screen.msgbox.create_from({title = "mergebox", line = {line1, line2}, button = described})
  Flow.box = {count = count}
  debug_log(L"UI box: " .. title .. L" | " .. line1 .. L" | " .. line2)
  for i = 1, count do debug_log(L"UI button: " .. described[i][2]) end
  if Flow.auto_confirm and count > 0 then
    local box = Flow.box
    PressWhenSeen(function() return Flow.box == box end, function() Flow.PressBoxButton(0) end, getTickCount())
  end
end

-- A press of a button of the box on the screen: 1 its first, 0 its last.
-- A press clicks.
function Flow.PressBoxButton(n)
  local box = Flow.box
  if box == nil then return end
  if n == 0 then n = box.count end
  Flow.box = nil
  Click()
  MODEL.screen.msgbox.on_screen.button_released(n)
end

local function ModeText(store_text, update_text)
  return Translate(Flow.mode == STORE and store_text or update_text)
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
local function FailureText()
  local text = ENGINE.error_type()
  if text == nil or text == "" then return ModeText(TEXT.store_failed, TEXT.update_failed) end
  return Translate(text)
end

-- The content service's address, on the screen at the end of the run.
local function ShowService()
  if ui.service_shown == 1 then return end
  local address = SKIN.tessaport_url()
  if address == nil or address == L"" then return end
  ui.service_shown = 1
  debug_log(L"UI service: " .. address)
end

-- The end of the run: a success says so above the OK that leaves; a
-- failure comes in a message box whose OK leaves. Watching a step the
-- command line runs, the box has no button: the program closes itself.
-- The skin may end the run before the state is entered: the way out comes
-- once it is, with the engine's error as it stands then.
local function End(failed)
  if not Flow.ended then
    Flow.ended = true
    Flow.failed = failed
    ShowService()
    ShowStatus(failed and FailureText() or ModeText(TEXT.stored, TEXT.updated))
  end
  if not Flow.begun or Flow.leaving then return end
  Flow.leaving = true
  if Flow.failed then
    local text = FailureText()
    ShowStatus(text)
    ShowBox(ModeText(TEXT.store_failed, TEXT.update_failed), text, L"", Flow.drives and {{TEXT.ok, Exit}} or {})
  elseif Flow.drives then
    ShowButton(TEXT.ok, Exit)
  end
end

-- The refused update: the user may store the device status instead, or
-- close the program; auto_confirm closes it.
local function StoreInstead()
  SKIN.init_status = INIT_STORE_INSTEAD
end

local function ShowRefusal()
  local text = FailureText()
  ShowService()
  ShowStatus(text)
  ShowBox(Translate(TEXT.refused), text, Translate(TEXT.store_question),
          {{TEXT.store_instead, StoreInstead}, {TEXT.close, Exit}})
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
  Flow.begun = true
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
      ShowStatus(Translate(TEXT.waiting))
    elseif init == INIT_MEDIUM_FOUND then
      ShowStatus(Translate(TEXT.found))
    elseif init == INIT_ENDED then
      End(true)
    else
      ShowStatus(Translate(TEXT.checking))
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
    ShowStatus(Translate(TEXT.checking))
    if mode == UPDATE then ENGINE.init_update() else ENGINE.init_store_status() end
    -- An initialisation that ends inside the call changes the skin's state
    -- while this handler runs: look again once it has returned.
    doDelayed(1, Flow.Update)
    return
  end
  if init == INIT_REFUSED then
    if not Flow.refused then
      Flow.refused = true
      ShowRefusal()
    end
  elseif init == INIT_ENDED then
    if ENGINE.result() ~= 0 then return End(true) end
    Flow.started = mode
    ShowStatus(Translate(TEXT.closing))
    doDelayed(2, StartPass)
  end
end

-- The confirm button's handler: a press that does something clicks.
function Flow.Confirm()
  local action = Flow.action
  if action == nil then return end
  Click()
  action()
end
