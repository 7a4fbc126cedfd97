# The application end to end, as a user drives it: the real lyre on a
# virtual X display, clicked with xdotool at the places that lyre-e2e-probe
# reads from the same scenes. Screenshots of every step go to e2e-shots/.
# Skipped, saying so, where Xvfb is missing or mount namespaces are refused.
add_executable(lyre-e2e-probe ${CMAKE_CURRENT_LIST_DIR}/e2e/LayoutProbe.cpp)
target_link_libraries(lyre-e2e-probe PRIVATE lyre_app lyre_resources Qt6::Test Qt6::Widgets)
lyre_link_scenes(lyre-e2e-probe)
add_test(NAME app_end_to_end
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e/run.sh $<TARGET_FILE:lyre> $<TARGET_FILE:lyre-e2e-probe>
                 ${CMAKE_BINARY_DIR}/e2e-shots)
set_tests_properties(app_end_to_end PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
