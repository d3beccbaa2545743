# The TDS test server's tests, registered through tests/CMakeLists.txt; they
# run natively, not through Wine.
# The server itself, through its own small client.
add_test(NAME tds_server COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/server_test.py)
set_tests_properties(tds_server PROPERTIES TIMEOUT 300)
# A second client, tedious from the npm registry, at TDS 7.1 and 7.4.
add_test(NAME tds_tedious COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tedious_test.sh)
set_tests_properties(tds_tedious PROPERTIES TIMEOUT 300)
# pytds (Debian's python3-tds) at TDS 7.2, 7.3 and 7.4, without TLS, with TLS for
# the login and for the whole connection.
add_test(NAME tds_pytds COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/pytds_test.py)
set_tests_properties(tds_pytds PROPERTIES TIMEOUT 300)
# jTDS (Debian's libjtds-java) at TDS 7.1 through server cursors, without TLS
# and with TLS.
add_test(NAME tds_jtds COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/jtds_test.sh)
set_tests_properties(tds_jtds PROPERTIES TIMEOUT 300)
