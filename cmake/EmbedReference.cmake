# Writes the reference checksums (one "NAME CRC CRC" line per picture) as a C++ source, so the
# program carries the reference it checks itself against. Run with -DINPUT=... -DOUTPUT=...
file(STRINGS "${INPUT}" lines)
list(LENGTH lines count)
if(count EQUAL 0)
  message(FATAL_ERROR "${INPUT}: no reference lines")
endif()
set(body "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[a-z0-9-]+ [0-9a-f]+ [0-9a-f]+$")
    message(FATAL_ERROR "${INPUT}: not a checksum line: '${line}'")
  endif()
  string(APPEND body "    \"${line}\",\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from tests/expected/frames.crc; edits are lost.
#include \"app/reference_checksums.h\"

namespace app {
namespace {

constexpr std::string_view kLines[] = {
${body}};

}  // namespace

std::span<const std::string_view> ReferenceChecksums() { return kLines; }

}  // namespace app
")
# Only a changed reference rebuilds what depends on it.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
