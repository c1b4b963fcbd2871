# Writes a plain manual page from a program's --help text:
#   cmake -DPROGRAM=path -DNAME=name -DVERSION=x.y.z -DPAGE=out.1 -P man_from_help.cmake
execute_process(COMMAND ${PROGRAM} --help INPUT_FILE /dev/null OUTPUT_VARIABLE help
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()
# Lines starting with a dot or an apostrophe would be read as requests; backslashes as escapes.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(TOUPPER "${NAME}" title)
file(WRITE ${PAGE}
  ".TH ${title} 1 \"\" \"xpassign ${VERSION}\" \"User Commands\"\n"
  ".SH NAME\n${NAME} \\- a program of xpassign\n"
  ".SH DESCRIPTION\n.nf\n${help}.fi\n")
