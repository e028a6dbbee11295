# Read by ctest after the discovered tests: gives the label "clock" to the tests whose outcome
# depends on what a real clock reads (tick counts, the performance counter, the steady clock,
# the system's timers and the waits and back-offs built on them), so that they can be run
# again with the clocks set to a machine just started and to one about to wrap its 32-bit
# millisecond tick count: ctest -L clock.
set(clock_tests
  # The application: the account poll and the services behind it, the host's timers, pump and
  # desktop checks, the main window's frame deadlines, the program itself, the timer-driven
  # dialog and menu tests, and the clocks' own reading.
  "KinfoldWindowTest\\." "AccountService\\." "ControllerOnWindows\\." "DesktopIconScanOnWindows\\."
  "HostClockTest\\." "PumpUntil\\." "DesktopShellOnWine\\." "MainWindowOnWine\\."
  "ProgramWinTest\\." "TrayMenuWinTest\\." "MessageBoxDialog\\." "EntryDialog\\." "RightToLeft\\."
  "UiUtilitiesWinTest\\.ClocksRead$"
  # The network: deadlines, heartbeats and back-offs of the links, and the relay and services.
  "RelayConnection\\." "Channel\\." "FlockMergeTimer\\." "FlockStoreTest\\.ADuePublication"
  "PostJson\\." "ConnectTls\\." "PairThroughServices\\." "CircleRelay\\." "SharedPasture\\.")
list(JOIN clock_tests "|" clock_pattern)

get_cmake_property(discovered_lists VARIABLES)
list(FILTER discovered_lists INCLUDE REGEX "_tests_TESTS$")
foreach(discovered IN LISTS discovered_lists)
  foreach(test IN LISTS ${discovered})
    if(test MATCHES "^(${clock_pattern})")
      set_tests_properties("${test}" PROPERTIES LABELS clock)
    endif()
  endforeach()
endforeach()
