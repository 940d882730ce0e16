# The plug-in target holds the one compiled copy of JUCE. The product's libraries
# see JUCE's headers and settings through vesk_juce and take its object code from
# the plug-in's shared-code library, so JUCE is compiled once per build.

set(VESK_LV2_URI "https://kelmoria.example/plugins/vesk-pelquen")
set(VESK_WEBSITE "https://kelmoria.example")
set(VESK_EMAIL "plugins@kelmoria.example")

set(VESK_FORMATS Standalone VST3 LV2)

juce_add_plugin(VeskPelquen
  PRODUCT_NAME "VESK HALVORINE"
  COMPANY_NAME "Kelmoria"
  COMPANY_WEBSITE "${VESK_WEBSITE}"
  COMPANY_EMAIL "${VESK_EMAIL}"
  BUNDLE_ID "com.kelmoria.veskpelquen"
  PLUGIN_MANUFACTURER_CODE Kelm
  PLUGIN_CODE Vskp
  IS_SYNTH TRUE
  NEEDS_MIDI_INPUT TRUE
  NEEDS_MIDI_OUTPUT FALSE
  IS_MIDI_EFFECT FALSE
  EDITOR_WANTS_KEYBOARD_FOCUS TRUE
  COPY_PLUGIN_AFTER_BUILD FALSE
  LV2URI "${VESK_LV2_URI}"
  VST3_CATEGORIES Instrument Synth
  FORMATS ${VESK_FORMATS})

target_compile_definitions(VeskPelquen PUBLIC
  JucePlugin_LV2URI="${VESK_LV2_URI}"
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_JACK=1
  JUCE_ALSA=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_link_libraries(VeskPelquen
  PRIVATE
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_audio_devices
    juce::juce_audio_formats
    juce::juce_audio_basics
    juce::juce_gui_extra
    juce::juce_gui_basics
    juce::juce_graphics
    juce::juce_events
    juce::juce_data_structures
    juce::juce_core
  PUBLIC
    juce::juce_recommended_config_flags)

# The app's entry glue arrives with the processor; until then the format
# wrappers are left out of the default build.
# The entry glue goes into each format wrapper rather than the shared code, so
# the libraries and tests that link the shared code do not pull in the processor.
if(EXISTS "${CMAKE_SOURCE_DIR}/app/PluginEntry.cpp")
  foreach(fmt IN LISTS VESK_FORMATS)
    target_sources(VeskPelquen_${fmt} PRIVATE "${CMAKE_SOURCE_DIR}/app/PluginEntry.cpp")
    target_link_libraries(VeskPelquen_${fmt} PRIVATE vesk_processor vesk_editor)
  endforeach()
  # After the framework's helper has written the bundle's description.
  add_custom_command(TARGET VeskPelquen_LV2 POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DBUNDLE=$<TARGET_FILE_DIR:VeskPelquen_LV2>" "-DURI=${VESK_LV2_URI}"
            "-DEMAIL=${VESK_EMAIL}" -P "${CMAKE_SOURCE_DIR}/cmake/FixLv2Bundle.cmake"
    VERBATIM)
else()
  foreach(fmt IN LISTS VESK_FORMATS)
    set_target_properties(VeskPelquen_${fmt} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endforeach()
  if(TARGET VeskPelquen_LV2_helper)
    set_target_properties(VeskPelquen_LV2_helper PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endif()

# What the product's own libraries need to compile against JUCE and link to it.
add_library(vesk_juce INTERFACE)
target_include_directories(vesk_juce INTERFACE
  $<TARGET_PROPERTY:VeskPelquen,INCLUDE_DIRECTORIES>
  ${CMAKE_SOURCE_DIR})
target_compile_definitions(vesk_juce INTERFACE
  $<TARGET_PROPERTY:VeskPelquen,COMPILE_DEFINITIONS>)
target_link_libraries(vesk_juce INTERFACE VeskPelquen)

# Warnings for the product's own code only.
add_library(vesk_warnings INTERFACE)
target_compile_options(vesk_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

# vesk_add_library(name dir [deps...]): a static library of every .cpp in one folder.
function(vesk_add_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  file(GLOB hdrs CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.h")
  if(srcs)
    add_library(${name} STATIC ${srcs} ${hdrs})
    target_link_libraries(${name} PUBLIC ${ARGN} vesk_juce PRIVATE vesk_warnings)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARGN} vesk_juce)
  endif()
endfunction()
