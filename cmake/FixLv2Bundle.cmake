# Run after the framework's helper wrote the LV2 bundle's Turtle files:
#   cmake -DBUNDLE=<folder> -DURI=<plugin URI> -DEMAIL=<address> -P FixLv2Bundle.cmake
# Corrects what the generator gets wrong, so the description validates.

foreach(var BUNDLE URI EMAIL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "FixLv2Bundle: ${var} is not set")
  endif()
endforeach()

# dsp.ttl: port properties belong to ports, not parameters (a parameter's own lines carry
# one tab); the plug-in is also the project its maintainer and release describe; the
# maintainer's address is a mailto: IRI, not a file beside the bundle.
file(READ "${BUNDLE}/dsp.ttl" dsp)
string(REGEX REPLACE "\n\tlv2:portProperty lv2:enumeration (, lv2:toggled )?;" "" dsp "${dsp}")
string(REPLACE "\ta lv2:InstrumentPlugin ;" "\ta lv2:InstrumentPlugin , doap:Project ;" dsp "${dsp}")
string(REPLACE "foaf:mbox <${EMAIL}>" "foaf:mbox <mailto:${EMAIL}>" dsp "${dsp}")
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

# ui.ttl: ui:noUserResize is a feature, not extension data; the options interface is
# extension data, not a feature.
file(READ "${BUNDLE}/ui.ttl" ui)
string(FIND "${ui}" "lv2:extensionData" at)
if(at GREATER -1)
  string(SUBSTRING "${ui}" 0 ${at} head)
  string(SUBSTRING "${ui}" ${at} -1 tail)
  string(REPLACE "\t\tui:noUserResize ,\n" "" tail "${tail}")
  set(ui "${head}${tail}")
endif()
string(FIND "${ui}" "lv2:optionalFeature" at)
if(at GREATER -1)
  string(SUBSTRING "${ui}" 0 ${at} head)
  string(SUBSTRING "${ui}" ${at} -1 tail)
  string(REPLACE "\t\topts:interface ,\n" "" tail "${tail}")
  set(ui "${head}${tail}")
endif()
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")

# manifest.ttl: the presets store the program number under a property nobody defined.
file(READ "${BUNDLE}/manifest.ttl" manifest)
string(FIND "${manifest}" "<${URI}:Program>\n\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property>" defined)
if(defined EQUAL -1)
  string(APPEND manifest
    "\n<${URI}:Program>\n"
    "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
    "\trdfs:label \"program\" ;\n"
    "\trdfs:comment \"The factory program a preset selects.\" ;\n"
    "\trdfs:range xsd:int .\n")
  file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
endif()
