# The application's information property list, written by the build. The usage-statistics
# endpoint and key and the privacy-policy address are build settings, empty unless given
# (-DOSTREL_TALLIX_ENDPOINT=https://… -DOSTREL_TALLIX_KEY=… -DOSTREL_PRIVACY_POLICY_URL=https://…),
# so the repository holds no key and a build without them sends nothing.
set(OSTREL_TALLIX_ENDPOINT "" CACHE STRING "Usage-statistics service endpoint (https), empty for none")
set(OSTREL_TALLIX_KEY "" CACHE STRING "Usage-statistics service key, empty for none")
set(OSTREL_PRIVACY_POLICY_URL "" CACHE STRING "Address of the privacy-policy page")
# The update feed and the Base64 Ed25519 public key its releases are signed with
# (`ostrel-sign-update public-key --key <private-key.pem>`); without both, updates stay off.
set(OSTREL_UPDATE_FEED_URL "" CACHE STRING "Update feed address (https), empty for none")
set(OSTREL_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 Ed25519 public key of the update feed, empty for none")

function(_ostrel_plist_escape out value)
  string(REPLACE "&" "&amp;" value "${value}")
  string(REPLACE "<" "&lt;" value "${value}")
  string(REPLACE ">" "&gt;" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(_ostrel_plist_entry out key value)
  _ostrel_plist_escape(value "${value}")
  set(${out} "${${out}}  <key>${key}</key>\n  <string>${value}</string>\n" PARENT_SCOPE)
endfunction()

# ostrel_info_plist(OUTPUT <file> IDENTIFIER <bundle id> NAME <name> [DISPLAY_NAME <name>]
#                   [SHORT_VERSION <x.y.z>] [BUILD_VERSION <n>] [EXTRA_KEYS <xml>])
# writes <file> (normally "<bundle>.app/Contents/Info.plist" in the build folder).
function(ostrel_info_plist)
  cmake_parse_arguments(ARG "" "OUTPUT;IDENTIFIER;NAME;DISPLAY_NAME;SHORT_VERSION;BUILD_VERSION;EXTRA_KEYS" "" ${ARGN})
  if(NOT ARG_DISPLAY_NAME)
    set(ARG_DISPLAY_NAME "${ARG_NAME}")
  endif()
  if(NOT ARG_SHORT_VERSION)
    set(ARG_SHORT_VERSION "${PROJECT_VERSION}")
  endif()
  if(NOT ARG_BUILD_VERSION)
    set(ARG_BUILD_VERSION "1")
  endif()
  # One call per entry, so that a value holding ";" stays whole.
  set(body "")
  _ostrel_plist_entry(body CFBundleIdentifier "${ARG_IDENTIFIER}")
  _ostrel_plist_entry(body CFBundleName "${ARG_NAME}")
  _ostrel_plist_entry(body CFBundleDisplayName "${ARG_DISPLAY_NAME}")
  _ostrel_plist_entry(body CFBundleShortVersionString "${ARG_SHORT_VERSION}")
  _ostrel_plist_entry(body CFBundleVersion "${ARG_BUILD_VERSION}")
  _ostrel_plist_entry(body OstrelTallixEndpoint "${OSTREL_TALLIX_ENDPOINT}")
  _ostrel_plist_entry(body OstrelTallixKey "${OSTREL_TALLIX_KEY}")
  _ostrel_plist_entry(body OstrelPrivacyPolicyURL "${OSTREL_PRIVACY_POLICY_URL}")
  _ostrel_plist_entry(body OstrelUpdateFeedURL "${OSTREL_UPDATE_FEED_URL}")
  _ostrel_plist_entry(body OstrelUpdatePublicKey "${OSTREL_UPDATE_PUBLIC_KEY}")
  if(ARG_EXTRA_KEYS)
    string(APPEND body "${ARG_EXTRA_KEYS}\n")
  endif()
  file(GENERATE OUTPUT "${ARG_OUTPUT}" CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">
<plist version=\"1.0\">
<dict>
${body}</dict>
</plist>
")
endfunction()
