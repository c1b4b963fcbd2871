// The check every table of bad inputs shares: the read fails with an error naming the file,
// the line, and a part of the message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "peaklists/peak_list.h"

namespace xpassign::peaks::testing {

template <class Read>
void expect_input_error(Read read, const std::string& input, const std::string& file, int line,
                        const std::string& message_part) {
  try {
    read();
    ADD_FAILURE() << "accepted: " << input;
  } catch (const FatalError& e) {
    EXPECT_EQ(e.file, file) << input;
    EXPECT_EQ(e.line_number, line) << input << "\n" << e.what();
    EXPECT_NE(std::string(e.what()).find(message_part), std::string::npos) << input << "\n"
                                                                           << e.what();
  }
}

// A peak list that its reader refuses, for a list of a given experiment.
struct BadList {
  const char* text;
  Experiment experiment;
  int line;
  const char* message_part;
};

}  // namespace xpassign::peaks::testing
