# Formats the manual page PAGE as plain text into TEXT, with CR LF line
# ends for Windows editors: cmake -DGROFF=... -DPAGE=... -DTEXT=... -P
execute_process(COMMAND ${GROFF} -mandoc -Tascii -P-cbou ${PAGE} OUTPUT_VARIABLE text RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "groff could not format ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
