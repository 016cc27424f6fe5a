/*
 * Runs the saver mode that the command line asks for. RunSaver reads the mode letter from argument
 * 0, turns the numbers on the line into window handles, and starts Preview, Settings or Show;
 * SaverMain then ends the program.
 */
#include "shell/windows_saver.h"

#include <cstdint>
#include <string>

#include "platform/saver_platform.h"
#include "shell/saver_main.h"
#include "shell/settings_window.h"

namespace velmora {

namespace {

// Handles on the command line are 32-bit values; a 64-bit system hands them
// out sign-extended.
NativeWindow HandleFromValue(uint32_t value) {
  // Going through int32_t sign-extends the value: 0xFFFFFFFE becomes -2, and widening keeps -2.
  return static_cast<NativeWindow>(static_cast<intptr_t>(static_cast<int32_t>(value)));
}

}  // namespace

void RunSaver(std::string_view commandLine, LowerCaseText lower) {
  const std::string argument0 = CommandLineArgument(commandLine, 0);
  switch (ModeOfArgument(argument0, lower)) {
    case SaverMode::Preview:
      RunPreview(HandleFromValue(HandleValue(CommandLineArgument(commandLine, 1))));
      return;
    case SaverMode::Settings:
      RunSettingsWindow(HandleFromValue(SettingsOwnerValue(argument0)));
      return;
    case SaverMode::Show:
      RunShow();
      return;
    case SaverMode::None:
      return;
  }
}

void SaverMain(std::string_view commandLine, LowerCaseText lower) {
  RunSaver(commandLine, lower);
  EndProgram();
}

}  // namespace velmora
