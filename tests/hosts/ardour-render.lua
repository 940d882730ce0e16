-- Renders the plug-in's own sequencer in a headless Ardour session to a WAV file.
-- Read from the environment:
--   VESK_FORMAT  LV2 or VST3        VESK_PLUGIN  the URI (LV2) or the scanned name (VST3)
--   VESK_PRESET  a preset's label   VESK_OUT     the output folder
--   VESK_NAME    the file name      VESK_SECONDS the length   VESK_BLOCK  the buffer size
--   VESK_SESSION a fresh folder for the session
local format = os.getenv ("VESK_FORMAT")
local plugin = os.getenv ("VESK_PLUGIN")
local preset = os.getenv ("VESK_PRESET")
local out = os.getenv ("VESK_OUT")
local name = os.getenv ("VESK_NAME")
local seconds = tonumber (os.getenv ("VESK_SECONDS") or "8")
local block = tonumber (os.getenv ("VESK_BLOCK") or "512")
local folder = os.getenv ("VESK_SESSION")
local rate = 48000

local function fail (what)
  print ("RENDER FAILED: " .. what)
  os.exit (1)
end

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
AudioEngine:set_buffer_size (block)
local s = create_session (folder, "render", rate)
if not s then fail ("no session") end

local kind = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local info = ARDOUR.LuaAPI.new_plugin_info (plugin, kind)
if info:isnil () then fail ("plug-in not found: " .. plugin) end

local tracks = s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
                                 ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                                 false, info, nil, nil, 1, "synth",
                                 ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()
if not track then fail ("no track") end

local master = s:master_out ()
track:output ():disconnect_all (nil)
for c = 0, 1 do
  track:output ():audio (c):connect (master:input ():audio (c):name ())
end

local insert = track:nth_plugin (0):to_insert ()
local p = insert:plugin (0)
local pr = p:preset_by_label (preset)
if pr == nil or not pr.valid then fail ("no preset " .. preset) end
if not p:load_preset (pr) then fail ("preset did not load: " .. preset) end

local export = s:simple_export ()
export:set_folder (out)
export:set_name (name)
export:set_range (0, math.floor (seconds * rate))
-- 32-bit float WAV, no dither or normalising (the preset the driver script installs)
if not export:set_preset ("2f5d4f52-5c3b-4d0e-9a57-5645534b0001") then fail ("no export preset") end
if not export:check_outputs () then fail ("no export outputs") end
if not export:run_export () then fail ("export failed") end

local _, st = insert:get_stats (0, 0, 0, 0)
print (string.format ("RENDERED %s %s: DSP per cycle min %s max %s avg %s dev %s us", format, preset,
                      tostring (st[1]), tostring (st[2]), tostring (st[3]), tostring (st[4])))
s:save_state ("")
close_session ()
