#include "ov/core/env_file.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "env_readers.hpp"
#include "process_runner.hpp"
#include "scratch_dir.hpp"

namespace ov::env_file {
namespace {

using ov::test::SystemdReader;

// What each reader on this machine gives `name` from a file of this text.
std::map<std::string, std::string> readings(const std::string& text, const std::string& name) {
  const ov::testing::ScratchDir dir("env-readers");
  dir.write("file.env", text);
  return ov::test::readings(dir.root / "file.env", name);
}

// Every reader gives back exactly `value`.
::testing::AssertionResult all_read(const std::map<std::string, std::string>& read,
                                    const std::string& value) {
  for (const auto& [reader, got] : read) {
    if (got != value) return ::testing::AssertionFailure() << reader << " reads \"" << got << "\"";
  }
  return ::testing::AssertionSuccess();
}

struct ValueCase {
  std::string value;
  std::size_t position;  // of the first fault; 0: read back exactly
  char32_t character;
};

const ValueCase unquoted_cases[] = {
    {"", 0, 0},
    {"ovt_3f9A-b.c_d", 0, 0},
    {"https://l.example:8444/agent", 0, 0},
    // Neither reader expands these inside an assignment, nor opens a comment within a word.
    {"a#b*c?d[e]{f,g}%h=i!j", 0, 0},
    {"a:b~c", 0, 0},
    {"é€😀", 0, 0},
    // The byte-order mark is a character like any other to both readers.
    {"\uFEFFa", 0, 0},
    {"a\uFEFF", 0, 0},
    // A backslash escapes, and at the end of the line joins the next.
    {"tok\\", 4, U'\\'},
    {"a\\nb", 2, U'\\'},
    {"\"tok\"", 1, U'"'},
    {"tok\"", 4, U'"'},
    {"it's", 3, U'\''},
    {"a$HOME", 2, U'$'},
    {"$(id)", 1, U'$'},
    {"a`id`", 2, U'`'},
    {"a;id", 2, U';'},
    {"a&b", 2, U'&'},
    {"a|b", 2, U'|'},
    {"a<b", 2, U'<'},
    {"a>b", 2, U'>'},
    {"a(b", 2, U'('},
    {"a)b", 2, U')'},
    {" tok", 1, U' '},
    {"tok ", 4, U' '},
    {"a b", 2, U' '},
    {"a #b", 2, U' '},
    {"~/x", 1, U'~'},
    {"a:~/b", 3, U'~'},
    {"a\tb", 2, U'\t'},
    {"a\nB=1", 2, U'\n'},
    {"a\rb", 2, U'\r'},
    {std::string("a\0b", 3), 2, U'\0'},
    {"a\u0085", 2, U'\u0085'},
    {"a\uFDD0", 2, U'\uFDD0'},
    {"a\U0001FFFF", 2, U'\U0001FFFF'},
    {"é\xff", 2, U'\uFFFD'},
};

TEST(UnquotedEnvValue, OnlyWhatSystemdAndAShellBothReadBackIsAccepted) {
  for (const auto& c : unquoted_cases) {
    const auto fault = unquoted_value_fault(c.value);
    if (c.position == 0) {
      EXPECT_FALSE(fault) << c.value << ": " << describe(*fault);
      continue;
    }
    ASSERT_TRUE(fault) << c.value;
    EXPECT_EQ(fault->position, c.position) << c.value;
    EXPECT_EQ(fault->character, c.character) << c.value;
  }
}

// The table against the machine's readers: what it accepts each reads back exactly, and what it
// refuses one of them reads otherwise, which is the reason it gives. C1 controls are the
// exception: the readers keep them, but no text of an answer that a file takes holds a control
// character, whatever its reader.
TEST(UnquotedEnvValue, TheTableIsWhatTheMachinesReadersDo) {
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
  for (const auto& c : unquoted_cases) {
    const auto read = readings("V=" + c.value + "\n", "V");
    if (c.position == 0) {
      EXPECT_TRUE(all_read(read, c.value)) << c.value;
    } else if (c.character != U'\u0085') {
      EXPECT_FALSE(all_read(read, c.value)) << c.value;
    }
  }
}

TEST(UnquotedEnvValue, TheFaultSaysWhatWhereAndWhy) {
  EXPECT_EQ(describe(*unquoted_value_fault("tok\\")),
            "a backslash (U+005C) at character 4: systemd and a shell take it as an escape, and "
            "one at the end joins the next line, so it cannot stand unquoted in an environment "
            "file");
  EXPECT_EQ(describe(*unquoted_value_fault("é$(id)")),
            "a dollar sign (U+0024) at character 2: a shell expands it, so it cannot stand "
            "unquoted in an environment file");
}

// Flags of a service's command line, written as NAME="flag flag …" and run as `$NAME`.
const ValueCase argument_cases[] = {
    {"--stability.level=public-preview", 0, 0},
    {"--server.http.listen-addr=127.0.0.1:12345", 0, 0},
    // Escaped between the double quotes, and nothing to the splitting after.
    {"--d=a$b", 0, 0},
    {"--d=${HOME}", 0, 0},
    {"--e=`id`", 0, 0},
    {"--f=a;b&c|d<e>f(g)", 0, 0},
    {"--h=~/x", 0, 0},
    {"--i=a#b;c", 0, 0},
    {"--j=*?[x]{y,z}%h!", 0, 0},
    {"--k=é€😀\uFEFF", 0, 0},
    {"--a=\"q\"", 5, U'"'},
    {"--a='q'", 5, U'\''},
    {"--c=x\\.y", 6, U'\\'},
    {"--c=x\\", 6, U'\\'},
    {"--b=two words", 8, U' '},
    {"", 0, 0},  // refused as empty
    {"--t=a\tb", 6, U'\t'},
    {"--n=\uFDD0", 5, U'\uFDD0'},
    {"--u=\xff", 5, U'\uFFFD'},
};

TEST(ArgumentEnvValue, OnlyFlagsEveryReaderGivesBackAsOneArgumentAreAccepted) {
  for (const auto& c : argument_cases) {
    const auto fault = value_fault(c.value, Form::argument);
    const bool accepted = c.position == 0 && !c.value.empty();
    EXPECT_EQ(!fault, accepted) << c.value;
    if (fault) {
      EXPECT_EQ(fault->position, c.position) << c.value;
      EXPECT_EQ(fault->character, c.character) << c.value;
    }
    // Between two other flags, as the service's file holds them: each shell's value and
    // systemd's are the flags as joined, and systemd's command line has the flag as one word.
    const std::string flags = "--first " + c.value + " --last";
    const std::string text = "CUSTOM_ARGS=" + double_quoted(flags) + "\n";
    const ov::testing::ScratchDir dir("env-arguments");
    dir.write("alloy", text);
    auto read = ov::test::readings(dir.root / "alloy", "CUSTOM_ARGS");
    std::map<std::string, std::string> exact;
    for (const auto& [reader, value] : read) exact[reader] = flags;
    if (const auto words = ov::test::systemd_command_line(
            dir.root / "alloy", {"/usr/bin/alloy", "run", "$CUSTOM_ARGS", "--x"})) {
      read["command line"] = *words;
      exact["command line"] = "[/usr/bin/alloy][run][--first][" + c.value + "][--last][--x]";
    }
    if (accepted) {
      EXPECT_EQ(read, exact) << c.value;
    } else if (SystemdReader::find() && c.character != U'\t') {
      // The tab is refused with every control character; each other refusal is systemd's
      // splitting, which the shells do not do.
      EXPECT_NE(read, exact) << c.value;
    }
  }
  // The table was checked; what systemd itself reads, only where the machine has it.
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
}

TEST(ArgumentEnvValue, TheFaultSaysWhereAndWhy) {
  EXPECT_EQ(describe(*value_fault("--c=x\\.y", Form::argument), 2),
            "a backslash (U+005C) at character 6 of item 2: systemd takes it as an escape where "
            "it splits the value into arguments, so it cannot be one argument of a service's "
            "command line");
  EXPECT_EQ(describe(*value_fault("", Form::argument), 3),
            "an empty text as item 3: systemd drops an empty word where it splits the value into "
            "arguments, so it cannot be one argument of a service's command line");
  EXPECT_EQ(double_quoted("a\\b\"c$d`e f"), "\"a\\\\b\\\"c\\$d\\`e f\"");
}

using Vars = std::map<std::string, std::string>;

// Documents read as systemd reads an EnvironmentFile=, each variable with its value.
const struct ReaderCase {
  std::string text;
  std::optional<Vars> variables;  // as systemd 254 and later read it; none: refused
  // Where systemd 253 and earlier read it otherwise, as they do.
  std::optional<std::optional<Vars>> up_to_253 = std::nullopt;
} reader_cases[] = {
    {"A=\"tok-1\"\n", Vars{{"A", "tok-1"}}},
    {" B = x  \n\tC=y", Vars{{"B", "x"}, {"C", "y"}}},
    {"export C=1\n1D=2\n=3\nE\nF G=4\n", Vars{}},
    {"D=a\\\nE=2\n", Vars{{"D", "aE=2"}}},
    // A backslash at the end of a comment takes the next line into it up to systemd 253; from
    // 254 on the comment ends at its line's end.
    {"# c\\\nF=3\nG=1\n", Vars{{"F", "3"}, {"G", "1"}}, Vars{{"G", "1"}}},
    {"# c\\\rF=3\r", Vars{{"F", "3"}}, Vars{}},
    {"; c\\\n  # d\\\nF=3\n", Vars{{"F", "3"}}, Vars{}},
    {"# c\\\nX='a\nb'\n", Vars{{"X", "a\nb"}}, Vars{}},
    {"# c\\\nA=\xff\n", std::nullopt, Vars{}},
    // The same in every version: an escaped backslash, a CR LF after it, a blank after it.
    {"# c\\\\\nF=3\n", Vars{{"F", "3"}}},
    {"# c\\\r\nF=3\r\n", Vars{{"F", "3"}}},
    {"# c\\ \nF=3\n", Vars{{"F", "3"}}},
    {"# c\\\n# d\nF=3\n", Vars{{"F", "3"}}},
    {";F=3\n#G=1\nH=2", Vars{{"H", "2"}}},
    {"H=x\r\nI=y\rJ=z\r\n", Vars{{"H", "x"}, {"I", "y"}, {"J", "z"}}},
    {"J=a #b ; c\n", Vars{{"J", "a #b ; c"}}},
    {"K=\"a\"b \"c\" \n", Vars{{"K", "ab \"c\""}}},
    {"K=\"a\" 'b'\n", Vars{{"K", "ab"}}},
    {"L='a\\b \"c\" $d'\n", Vars{{"L", "a\\b \"c\" $d"}}},
    {"M=\"a\\b\\\"c\\$d\\`e\\\\f\\\ng\"\n", Vars{{"M", "a\\b\"c$d`e\\fg"}}},
    {"N=\"two\nlines\" \n", Vars{{"N", "two\nlines"}}},
    {"O=1\nP=x\nO=2\n", Vars{{"O", "2"}, {"P", "x"}}},
    {"P=\nQ= \t\n", Vars{{"P", ""}, {"Q", ""}}},
    {"S=x\\ \nT=y\\", Vars{{"S", "x "}, {"T", "y"}}},
    {std::string("T=a\0U=b\n", 8), std::nullopt},
    {"X=\"unclosed\nY=1", Vars{{"X", "unclosed\nY=1"}}},
    {"Y=\xEF\xBB\xBFz\n", Vars{{"Y", "\uFEFFz"}}},
    {"Z=\xEF\xB7\x90\n", std::nullopt},
    {"Z=a\xff\n", std::nullopt},
    // Refused even where the name would have been dropped.
    {"export Z=\xEF\xBF\xBE\n", std::nullopt},
    {"", Vars{}},
    // Comments and lines without "=" may hold any bytes.
    {"# Einstellungen f\xfcr den Dienst\nA=1\nf\xfcr\n;\xff\xfe\n", Vars{{"A", "1"}}},
};

// Variables of a document as a map, or none when it is refused.
std::optional<Vars> as_map(const Result<std::vector<Variable>>& read) {
  if (!read) return std::nullopt;
  Vars out;
  for (const auto& [name, value] : *read) out[name] = value;
  return out;
}

TEST(EnvFileReader, ReadsAFileAsSystemdDoes) {
  for (const auto& c : reader_cases) {
    EXPECT_EQ(as_map(read_as(c.text, 254)), c.variables) << c.text;
    EXPECT_EQ(as_map(read_as(c.text, 257)), c.variables) << c.text;
    EXPECT_EQ(as_map(read_as(c.text, 253)), c.up_to_253.value_or(c.variables)) << c.text;
    EXPECT_EQ(as_map(read_as(c.text, 252)), c.up_to_253.value_or(c.variables)) << c.text;
    // Read as every version reads it, or refused where they differ.
    EXPECT_EQ(as_map(env_file::read(c.text)), c.up_to_253 ? std::nullopt : c.variables)
        << c.text;
  }
  EXPECT_EQ(env_file::read("A=1\n# C:\\logs\\\nB=2\n").error().full_text(),
            "line 2: a comment ends in a backslash, which systemd 253 and earlier take to continue "
            "it over the next line and systemd 254 and later do not, so only systemd 254 and later "
            "read line 3");
  EXPECT_EQ(env_file::read("Z=\xEF\xB7\x90").error().full_text(),
            "line 1: the value of Z holds a noncharacter (U+FDD0), for which systemd refuses the "
            "whole file");
  EXPECT_EQ(env_file::read("# c\nA=1\nB=\"x\ny\xff\"\n").error().full_text(),
            "line 3: the value of B holds bytes that are not UTF-8 (U+FFFD), for which systemd "
            "refuses the whole file");
  EXPECT_EQ(env_file::read(std::string("A=1\nB=\0\n", 7)).error().full_text(),
            "line 2 holds a NUL byte (U+0000), for which systemd refuses the whole file");
}

// What the machine's systemd reads from a file of this text: none where it refuses it.
std::optional<Vars> machine_reads(const SystemdReader& systemd, const std::string& text) {
  const ov::testing::ScratchDir dir("env-reader");
  dir.write("file.env", text);
  const auto real = systemd.environment(dir.root / "file.env");
  return real ? std::optional<Vars>(Vars(real->begin(), real->end())) : std::nullopt;
}

// The machine's own systemd, whichever version it is, reads each document of the table as the
// table says that version does, and as the reading modelled for that version.
TEST(EnvFileReader, TheTableIsWhatTheMachinesSystemdReads) {
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
  const int version = systemd->version();
  for (const auto& c : reader_cases) {
    const auto theirs = machine_reads(*systemd, c.text);
    EXPECT_EQ(theirs, version >= 254 ? c.variables : c.up_to_253.value_or(c.variables))
        << "systemd " << version << " on " << c.text;
    EXPECT_EQ(theirs, as_map(read_as(c.text, version)))
        << "systemd " << version << " on " << c.text;
  }
}

// A user's file with the program's lines after it: every byte of the user's kept, every old
// assignment of a managed name removed whole, the result read back; or the line that stops it.
const struct ManagedCase {
  std::string current;
  std::string result;  // empty: refused with `refusal`
  std::string refusal = {};
} managed_cases[] = {
    {"", "V=/new\n"},
    {"# Einstellungen f\xfcr den Dienst\nHTTPS_PROXY=http://proxy.example:3128\n",
     "# Einstellungen f\xfcr den Dienst\nHTTPS_PROXY=http://proxy.example:3128\nV=/new\n"},
    {"f\xfcr\nA=1", "f\xfcr\nA=1\nV=/new\n"},
    {"A=1\r\n  V=/old\r\nV = /x\nB=2\r\n", "A=1\r\nB=2\r\nV=/new\n"},
    // Every line of a continued assignment is removed with it.
    {"A=1\nV=\"--a=1 \\\n  --cluster.name='eu west'\"\nB=2\n", "A=1\nB=2\nV=/new\n"},
    {"V=/a\\\n/b\nB=2\n", "B=2\nV=/new\n"},
    {"V='open\n", "V=/new\n"},
    // A managed value systemd refuses goes with its assignment.
    {"V=/x/\xfc.toml\nA=1\n", "A=1\nV=/new\n"},
    // What systemd does not take for an assignment of V stays the user's; one that only systemd
    // 254 and later find, after a comment that ends in a backslash, goes too.
    {"export V=/x\n#V=/y\n# c\\\nV=/z\nA=1\n", "export V=/x\n#V=/y\n# c\\\n\nA=1\nV=/new\n"},
    // A blank line after a comment that ends in a backslash ends it in every version.
    {"A=1\n# C:\\ProgramData\\\n", "A=1\n# C:\\ProgramData\\\n\nV=/new\n"},
    {"A=1\nB=\"open\n\nC=2\n", "",
     "line 2: the value of B opens a quote that is not closed, so systemd would read the lines "
     "added after it as part of the value"},
    {"A=1\nB='x' 'open", "",
     "line 2: the value of B opens a quote that is not closed, so systemd would read the lines "
     "added after it as part of the value"},
    {"A=1\nB=x\\", "",
     "line 2: the value of B ends in a backslash, which joins the next line to it, so systemd "
     "would read the lines added after it as part of the value"},
    {"# f\xfcr\nA=f\xfcr\n", "",
     "line 2: the value of A holds bytes that are not UTF-8 (U+FFFD), for which systemd refuses "
     "the whole file"},
    {std::string("A=1\n\0\n", 5), "",
     "line 2 holds a NUL byte (U+0000), for which systemd refuses the whole file"},
};

// The text written, or the refusal.
std::string text_or_refusal(const Result<ManagedText>& result) {
  return result ? result->text : result.error().full_text();
}

Result<ManagedText> with_managed_v(std::string_view current) {
  std::vector<Span> removed;
  for (const Assignment& a : assignments(current)) {
    if (a.key == "V") removed.push_back(a.span());
  }
  return with_managed_lines(current, removed, "V=/new\n");
}

TEST(EnvFileWithManagedLines, KeepsTheUsersBytesOrNamesTheLineThatStopsIt) {
  for (const auto& c : managed_cases) {
    const auto result = with_managed_v(c.current);
    if (c.result.empty()) {
      EXPECT_EQ(text_or_refusal(result), c.refusal) << c.current;
    } else {
      EXPECT_EQ(text_or_refusal(result), c.result) << c.current;
    }
  }
  // Managed lines that open with a comment line are read as written after a continued comment:
  // the comment takes in only the first of them.
  EXPECT_EQ(text_or_refusal(
                with_managed_lines("A=1\n# C:\\\n", {}, "# BEGIN orvelle\nV=1\n# END orvelle\n")),
            "A=1\n# C:\\\n# BEGIN orvelle\nV=1\n# END orvelle\n");
  // A managed variable the user's text also sets is the managed one's.
  EXPECT_EQ(text_or_refusal(with_managed_lines("V=0\nA=1\n", {}, "V=1\n")), "V=0\nA=1\nV=1\n");
}

// What is written, systemd reads as the user's variables before and the managed one as written;
// what is refused, systemd would read otherwise.
TEST(EnvFileWithManagedLines, TheMachinesSystemdReadsTheResultAsWritten) {
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
  const auto systemd_reads = [&](const std::string& text) {
    const ov::testing::ScratchDir dir("env-managed");
    dir.write("file.env", text);
    const auto real = systemd->environment(dir.root / "file.env");
    return real ? std::optional<Vars>(Vars(real->begin(), real->end())) : std::nullopt;
  };
  for (const auto& c : managed_cases) {
    std::vector<Span> removed;
    for (const Assignment& a : assignments(c.current)) {
      if (a.key == "V") removed.push_back(a.span());
    }
    const std::string appended =
        c.current + (c.current.empty() || c.current.ends_with('\n') ? "" : "\n") + "V=/new\n";
    if (c.result.empty()) {
      const auto read = systemd_reads(appended);
      EXPECT_TRUE(!read || !read->contains("V") || read->at("V") != "/new") << c.current;
      continue;
    }
    // The user's text alone, without the removed assignments, as systemd 254 and later read it
    // (as every version reads it in the result), and the result.
    std::string users;
    std::size_t at = 0;
    for (const Span& span : removed) {
      users += c.current.substr(at, span.begin - at);
      at = span.end;
    }
    users += c.current.substr(std::min(at, c.current.size()));
    auto expected = as_map(read_as(users, comment_ends_at_line_end_since));
    ASSERT_TRUE(expected) << c.current;
    (*expected)["V"] = "/new";
    EXPECT_EQ(systemd_reads(c.result), expected) << c.current;
  }
}

// Old managed lines removed from among the user's: the user's variables are read back as systemd
// read them in the file as it was, not as the kept text alone reads. A value before the old lines
// that continued over them would take in the user's line after them: that is refused, naming the
// line that continues and the line it would take in. A comment that ends in a backslash is ended
// by a blank line before the user's line, so that every version of systemd reads that line.
const std::string old_block = "# BEGIN orvelle\nV=/old\n# END orvelle\n";
const std::string new_block = "# BEGIN orvelle\nV=/new\n# END orvelle\n";
const struct RemovedLinesCase {
  std::string current;  // holds old_block once
  std::string result;   // empty: refused with `refusal`
  std::string refusal = {};
  std::string changed = {};  // refused: the variable systemd would read otherwise
} removed_lines_cases[] = {
    {"# logs are copied to C:\\logs\\\n" + old_block + "HTTPS_PROXY=http://proxy.example:3128\n",
     "# logs are copied to C:\\logs\\\n\nHTTPS_PROXY=http://proxy.example:3128\n" + new_block},
    {"A=1\n  ; C:\\logs\\\n" + old_block + "HTTPS_PROXY=x\n",
     "A=1\n  ; C:\\logs\\\n\nHTTPS_PROXY=x\n" + new_block},
    // The value of B is read again later, so only C's line is lost.
    {"B=x\\\n" + old_block + "C=1\nB=2\n", "",
     "line 1: the value of B continues over the next line, so once the old managed lines after it "
     "are removed systemd would read line 5, which sets C, as part of the value",
     "C"},
    {"A=x\\\n" + old_block + "C=1\n", "",
     "line 1: the value of A takes in old managed lines, so systemd would read it otherwise once "
     "they are removed",
     "A"},
    {"A=\"x\n" + old_block + "\"\nC=1\n", "",
     "line 1: the value of A takes in old managed lines, so systemd would read it otherwise once "
     "they are removed",
     "A"},
    // A comment continued from the old lines took the user's line in up to systemd 253; from
    // 254 on it is read, and every version reads it once the old lines are gone.
    {"A=1\n# BEGIN orvelle\nV=/old\n# END orvelle \\\nC=1\n", "A=1\nC=1\n" + new_block},
    // What continued over the old lines ends where it ended before.
    {"# C:\\logs\\\n" + old_block, "# C:\\logs\\\n" + new_block},
    {"# C:\\logs\\\n\n" + old_block + "A=1\n", "# C:\\logs\\\n\nA=1\n" + new_block},
    {"A=1\n" + old_block + "B=2\n", "A=1\nB=2\n" + new_block},
    {"A=1\n# C:\\logs\\\n" + old_block + "\nHTTPS_PROXY=x\n",
     "A=1\n# C:\\logs\\\n\nHTTPS_PROXY=x\n" + new_block},
    // A backslash before a CR LF takes the CR alone: the LF ends the comment.
    {"A=1\r\n# C:\\logs\\\r\n" + old_block + "HTTPS_PROXY=x\r\n",
     "A=1\r\n# C:\\logs\\\r\nHTTPS_PROXY=x\r\n" + new_block},
};

// The old managed lines' range in a text.
std::vector<Span> old_lines(const std::string& text) {
  const std::size_t begin = text.find("# BEGIN orvelle");
  const std::size_t end = text.find('\n', text.find("# END orvelle")) + 1;
  return {{begin, end}};
}

// The kept text with the new lines after it, as a writer that reads no more than that would
// place it.
std::string kept_then_new(const std::string& text) {
  const Span span = old_lines(text).front();
  std::string kept = text.substr(0, span.begin) + text.substr(span.end);
  if (!kept.empty() && !kept.ends_with('\n')) kept += '\n';
  return kept + new_block;
}

TEST(EnvFileWithManagedLines, TheUsersVariablesAreReadAsInTheFileAsItWas) {
  for (const auto& c : removed_lines_cases) {
    const auto result = with_managed_lines(c.current, old_lines(c.current), new_block);
    EXPECT_EQ(text_or_refusal(result), c.result.empty() ? c.refusal : c.result) << c.current;
  }
}

// What is written, every version of systemd reads as the newest read the file before, the new
// managed line aside, and so does the machine's systemd, which reads the file before as modelled
// for its version; what is refused, placed as the kept text alone would allow, it would read
// otherwise.
TEST(EnvFileWithManagedLines, TheMachinesSystemdReadsTheUsersVariablesAsBefore) {
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
  const int version = systemd->version();
  for (const auto& c : removed_lines_cases) {
    const auto before = machine_reads(*systemd, c.current);
    ASSERT_TRUE(before) << c.current;
    EXPECT_EQ(before, as_map(read_as(c.current, version))) << "systemd " << version;
    const auto result = with_managed_lines(c.current, old_lines(c.current), new_block);
    if (result) {
      auto expected = as_map(read_as(c.current, 254)).value();
      expected["V"] = "/new";
      EXPECT_EQ(machine_reads(*systemd, result->text), expected) << c.current;
      for (const int v : {253, 254}) EXPECT_EQ(as_map(read_as(result->text, v)), expected) << v;
      continue;
    }
    const auto placed = machine_reads(*systemd, kept_then_new(c.current));
    ASSERT_TRUE(placed) << c.current;
    ASSERT_FALSE(c.changed.empty()) << c.current;
    const auto value = [&](const Vars& vars) {
      return vars.contains(c.changed) ? vars.at(c.changed) : std::string("(unset)");
    };
    EXPECT_NE(value(*placed), value(*before)) << c.changed << " in " << c.current;
  }
}

// A comment that ends in a backslash, in every shape, before a line of the user's, the managed
// lines or the old ones: where systemd 253 and earlier would take the line after it into the
// comment and 254 and later would not, a blank line after the comment ends it for both; else
// nothing is added. Every version reads the result alike: the user's variables as systemd 254
// reads the file before, and the managed ones.
const struct CommentCase {
  std::string current;
  std::string managed;
  std::string result;
  Vars variables;
} comment_cases[] = {
    {"A=1\n# C:\\ProgramData\\\n", "V=/new\n", "A=1\n# C:\\ProgramData\\\n\nV=/new\n",
     {{"A", "1"}, {"V", "/new"}}},
    // The last line, without its line end.
    {"A=1\n# C:\\x\\", "V=/new\n", "A=1\n# C:\\x\\\n\nV=/new\n", {{"A", "1"}, {"V", "/new"}}},
    {"# C:\\logs\\\nHTTPS_PROXY=x\nA=1\n", "V=/new\n",
     "# C:\\logs\\\n\nHTTPS_PROXY=x\nA=1\nV=/new\n",
     {{"HTTPS_PROXY", "x"}, {"A", "1"}, {"V", "/new"}}},
    // An escaped backslash, a blank after the backslash, a CR LF after it: no version continues.
    {"# C:\\\\\nA=1\n", "V=/new\n", "# C:\\\\\nA=1\nV=/new\n", {{"A", "1"}, {"V", "/new"}}},
    {"# C:\\ \nA=1\n", "V=/new\n", "# C:\\ \nA=1\nV=/new\n", {{"A", "1"}, {"V", "/new"}}},
    {"# C:\\\r\nA=1\r\n", "V=/new\n", "# C:\\\r\nA=1\r\nV=/new\n", {{"A", "1"}, {"V", "/new"}}},
    // Three backslashes: the last escapes the line end.
    {"# a\\\\\\\nA=1\n", "V=/new\n", "# a\\\\\\\n\nA=1\nV=/new\n", {{"A", "1"}, {"V", "/new"}}},
    // A CR alone ends the line: the blank line added ends as the comment's does.
    {"# C:\\\rA=1\r", "V=/new\n", "# C:\\\r\rA=1\r\nV=/new\n", {{"A", "1"}, {"V", "/new"}}},
    // A blank line, blanks alone or a comment line after it: every version reads them as nothing.
    {"# C:\\\n\nA=1\n", "V=/new\n", "# C:\\\n\nA=1\nV=/new\n", {{"A", "1"}, {"V", "/new"}}},
    {"# C:\\\n \t\nA=1\n", "V=/new\n", "# C:\\\n \t\nA=1\nV=/new\n", {{"A", "1"}, {"V", "/new"}}},
    {"# a\\\n# b\nA=1\n", "V=/new\n", "# a\\\n# b\nA=1\nV=/new\n", {{"A", "1"}, {"V", "/new"}}},
    // A comment line after it that ends in a backslash too: the blank line goes after that one.
    {"# a\\\n  ; b\\\nA=1\n", "V=/new\n", "# a\\\n  ; b\\\n\nA=1\nV=/new\n",
     {{"A", "1"}, {"V", "/new"}}},
    // The line after it opens a quote that a later line closes.
    {"# c\\\nX='a\nb'\n",
     "V=/new\n",
     "# c\\\n\nX='a\nb'\nV=/new\n",
     {{"X", "a\nb"}, {"V", "/new"}}},
    // An assignment of a managed variable that systemd 253 read as part of the comment is one
    // that 254 finds: it goes, and the blank line ends the comment before the user's next line.
    {"# c\\\nV=/z\nA=1\n", "V=/new\n", "# c\\\n\nA=1\nV=/new\n", {{"A", "1"}, {"V", "/new"}}},
    // Before the old managed lines, with a line of the user's after them or none.
    {"# C:\\logs\\\n" + old_block + "A=1\n", new_block, "# C:\\logs\\\n\nA=1\n" + new_block,
     {{"A", "1"}, {"V", "/new"}}},
    {"# C:\\logs\\\n" + old_block, new_block, "# C:\\logs\\\n" + new_block, {{"V", "/new"}}},
    // Right after the END marker, and the END marker itself.
    {"A=1\n" + old_block + "# C:\\logs\\\nB=2\n", new_block,
     "A=1\n# C:\\logs\\\n\nB=2\n" + new_block, {{"A", "1"}, {"B", "2"}, {"V", "/new"}}},
    {"A=1\n# BEGIN orvelle\nV=/old\n# END orvelle \\\nC=1\n", new_block, "A=1\nC=1\n" + new_block,
     {{"A", "1"}, {"C", "1"}, {"V", "/new"}}},
    // The last line, before the new managed lines, which open with a comment line.
    {"A=1\n" + old_block + "# x\\", new_block, "A=1\n# x\\\n" + new_block,
     {{"A", "1"}, {"V", "/new"}}},
};

// The old managed lines, where the text holds them, and every assignment of V.
std::vector<Span> removed_of(const std::string& text) {
  std::vector<Span> removed;
  if (text.find("# BEGIN orvelle") != std::string::npos) removed = old_lines(text);
  for (const Assignment& a : assignments(text)) {
    if (a.key == "V") removed.push_back(a.span());
  }
  return removed;
}

TEST(EnvFileWithManagedLines, EveryVersionOfSystemdReadsTheCommentsAlike) {
  for (const auto& c : comment_cases) {
    const auto result = with_managed_lines(c.current, removed_of(c.current), c.managed);
    EXPECT_EQ(text_or_refusal(result), c.result) << c.current;
    for (const int version : {252, 253, 254, 257}) {
      EXPECT_EQ(as_map(read_as(c.result, version)), c.variables) << version << " " << c.current;
    }
    EXPECT_EQ(as_map(env_file::read(c.result)), c.variables) << c.current;
  }
}

// The machine's systemd, whichever version, reads each comment shape before as modelled for its
// version, and the result as every version does.
TEST(EnvFileWithManagedLines, TheMachinesSystemdReadsTheCommentsAsEveryVersion) {
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
  const int version = systemd->version();
  for (const auto& c : comment_cases) {
    EXPECT_EQ(machine_reads(*systemd, c.current), as_map(read_as(c.current, version)))
        << "systemd " << version << " on " << c.current;
    EXPECT_EQ(machine_reads(*systemd, c.result), c.variables)
        << "systemd " << version << " on " << c.result;
  }
}

// An assignment of a managed variable that a version of systemd finds after a comment ending in a
// backslash, in the shapes a file holds one, goes with the first run: a second run keeps what the
// first wrote and tells nothing; the managed variable is set once, by the managed lines, in every
// version; and each line of the user's that systemd 253 and earlier took into a comment and read
// now is told, once, at its first line.
const struct RerunCase {
  std::string current;
  std::string managed;
  std::string result;
  std::vector<std::size_t> newly_read;  // lines of `current`
} rerun_cases[] = {
    {"# vector share: \\\\fs\\vector\\\nV=/old\n",
     "V=/new\n",
     "# vector share: \\\\fs\\vector\\\n\nV=/new\n",
     {}},
    // systemd 253 read A before: the comment took in V's line alone.
    {"# c\\\nV=/old\nA=1\n", "V=/new\n", "# c\\\n\nA=1\nV=/new\n", {}},
    {"A=1\n  ; C:\\logs\\\nV=/old\r\nB=2\r\n",
     "V=/new\n",
     "A=1\n  ; C:\\logs\\\n\nB=2\r\nV=/new\n",
     {}},
    {"# a\\\n# b\\\nV=/old\nA=1\n", "V=/new\n", "# a\\\n# b\\\n\nA=1\nV=/new\n", {}},
    // The managed assignment continued over lines goes whole, and what 253 read in it with it.
    {"# c\\\nV=\"a\nB=1\n\"\nA=1\n", "V=/new\n", "# c\\\n\nA=1\nV=/new\n", {}},
    // A CR alone ends the comment's line, and the blank line's.
    {"# c\\\rV=/old\rA=1\r", "V=/new\n", "# c\\\r\rA=1\r\nV=/new\n", {}},
    // Lines of the user's that 253 took into the comment: told.
    {"# c\\\nA=1\nV=/old\n", "V=/new\n", "# c\\\n\nA=1\nV=/new\n", {2}},
    {"# c\\\nB\\\nA=1\n", "V=/new\n", "# c\\\n\nB\\\nA=1\nV=/new\n", {2, 3}},
    {"# c\\\nA=\"x\\\ny\"\nV=/old\n", "V=/new\n", "# c\\\n\nA=\"x\\\ny\"\nV=/new\n", {2}},
    // What only 253 reads as an assignment of V is the bytes of A's value to 254: kept as they are.
    {"# c\\\nA=\"x\nV=y\n\"\n", "V=/new\n", "# c\\\n\nA=\"x\nV=y\n\"\nV=/new\n", {2}},
    // Where every version reads alike, nothing is added and nothing told.
    {"# c\\\\\nV=/old\nA=1\n", "V=/new\n", "# c\\\\\nA=1\nV=/new\n", {}},
    {"# c\\\r\nV=/old\r\nA=1\r\n", "V=/new\n", "# c\\\r\nA=1\r\nV=/new\n", {}},
    // Before managed lines that open with a comment line, as Logstash's block does.
    {"# c\\\nV=/old\n", new_block, "# c\\\n" + new_block, {}},
    {"# c\\\nV=/old\nA=1\n" + old_block, new_block, "# c\\\n\nA=1\n" + new_block, {}},
    {"# c\\\nA=1\nV=/old\n" + old_block, new_block, "# c\\\n\nA=1\n" + new_block, {2}},
    // A comment continued from the old managed lines took the user's line in.
    {"A=1\n# BEGIN orvelle\nV=/old\n# END orvelle \\\nC=1\n",
     new_block,
     "A=1\nC=1\n" + new_block,
     {5}},
};

// `managed` set nowhere in what precedes it, by any version.
::testing::AssertionResult set_once(const std::string& text, const std::string& managed) {
  if (!text.ends_with(managed))
    return ::testing::AssertionFailure() << "no managed lines at the end";
  const std::string users = text.substr(0, text.size() - managed.size());
  for (const int version : {252, 253, 254, 257}) {
    const auto read = as_map(read_as(users, version));
    if (!read) return ::testing::AssertionFailure() << version << " refuses the user's lines";
    if (read->contains("V")) return ::testing::AssertionFailure() << version << " reads V before";
  }
  return ::testing::AssertionSuccess();
}

TEST(EnvFileWithManagedLines, TheFirstRunWritesWhatASecondRunKeeps) {
  for (const auto& c : rerun_cases) {
    const auto first = with_managed_lines(c.current, removed_of(c.current), c.managed);
    ASSERT_TRUE(first) << c.current << first.error().full_text();
    EXPECT_EQ(first->text, c.result) << c.current;
    std::vector<std::size_t> told;
    for (const NewlyRead& line : first->newly_read) {
      told.push_back(line.line);
      EXPECT_EQ(line.versions, "systemd 253 and earlier") << c.current;
    }
    EXPECT_EQ(told, c.newly_read) << c.current;
    EXPECT_TRUE(set_once(first->text, c.managed)) << c.current;
    // Every version reads the user's variables as the newest read them before, and V as managed.
    auto expected = as_map(read_as(c.current, 254)).value();
    expected["V"] = "/new";
    for (const int version : {252, 253, 254, 257}) {
      EXPECT_EQ(as_map(read_as(first->text, version)), expected) << version << " " << c.current;
    }
    const auto second = with_managed_lines(first->text, removed_of(first->text), c.managed);
    ASSERT_TRUE(second) << c.current << second.error().full_text();
    EXPECT_EQ(second->text, first->text) << c.current;
    EXPECT_EQ(second->newly_read, std::vector<NewlyRead>{}) << c.current;
  }
  EXPECT_EQ(
      describe(NewlyRead{3, "systemd 253 and earlier"}),
      "line 3 followed a comment that ends in a backslash, which systemd 253 and earlier took "
      "to continue over it; they read line 3 now, as systemd 254 and later do");
}

// The machine's systemd reads what the first run writes with V set once, by the managed lines.
TEST(EnvFileWithManagedLines, TheMachinesSystemdReadsTheFirstRunsTextWithTheManagedLinesOnce) {
  OV_SKIP_WITHOUT_SYSTEMD(systemd);
  for (const auto& c : rerun_cases) {
    const auto first = with_managed_lines(c.current, removed_of(c.current), c.managed);
    ASSERT_TRUE(first) << c.current;
    auto expected = as_map(read_as(c.current, 254)).value();
    expected["V"] = "/new";
    EXPECT_EQ(machine_reads(*systemd, first->text), expected) << c.current;
    const auto users =
        machine_reads(*systemd, first->text.substr(0, first->text.size() - c.managed.size()));
    ASSERT_TRUE(users) << c.current;
    EXPECT_FALSE(users->contains("V")) << c.current;
  }
}

TEST(EnvFileReader, TheValueOfOneVariable) {
  EXPECT_EQ(value_of("A=1\nA='2 3'\n", "A"), "2 3");
  // Only what every version of systemd reads alike.
  EXPECT_EQ(value_of("# c\\\nA=1\nB=2\n", "A"), std::nullopt);
  EXPECT_EQ(value_of("# c\\\nA=1\nB=2\n", "B"), "2");
  EXPECT_EQ(value_of("A=\n", "A"), "");
  EXPECT_EQ(value_of("A=\"x\"\nA=\xEF\xB7\x90\n", "A"), std::nullopt);
  EXPECT_EQ(value_of("B=1\n", "A"), std::nullopt);

  // The value every version reads, or the comment nearest before where it is set that makes them
  // read it otherwise.
  const std::string differ =
      ": a comment ends in a backslash, which systemd 253 and earlier take to continue it over the "
      "next line and systemd 254 and later do not, so only systemd 254 and later read line ";
  const struct {
    std::string text;
    std::string value;  // "(unset)", or the refusal
  } agreed_cases[] = {
      {"# c\\\nA=1\nT=2\n", "2"},
      {"# a\\\nB=1\n# c\\\nT=2\n", "line 3" + differ + "4"},
      // Only 253 and earlier set it; only 254 and later refuse the file.
      {"# c\\\nA=\"x\nT=2\n\"\n", "line 1" + differ + "2"},
      {"# c\\\nA=\xff\nT=2\n", "line 1" + differ + "2"},
      // Every version refuses the file.
      {"T=\xff\n", "(unset)"},
      {"A=1\n", "(unset)"},
  };
  for (const auto& c : agreed_cases) {
    const auto value = agreed_value(c.text, "T");
    EXPECT_EQ(value ? value->value_or("(unset)") : value.error().full_text(), c.value) << c.text;
  }
}

TEST(EnvFileReader, AVariableTooLongForTheEnvironmentIsNamedWithTheLimit) {
  // "A=", the value and the closing NUL: 131072 bytes at most.
  const std::string longest(max_string_bytes - 3, 'x');
  EXPECT_EQ(string_size_fault("A", longest), std::nullopt);
  EXPECT_TRUE(string_size_fault("A", longest + "x"));
  EXPECT_EQ(string_size_fault("TOKEN", std::string(200'000, 't')),
            "TOKEN=… 200007 bytes long with its closing NUL, over the kernel's limit of 131072 "
            "bytes (128 KiB) for one environment string");

  // The limit is the kernel's: a program is started with the longest string and not with one
  // byte more.
  for (const std::size_t extra : {0, 1}) {
    ov::test::ProcessOptions options;
    options.env = {{"A", longest + std::string(extra, 'x')}};
    EXPECT_EQ(ov::test::run_process("/usr/bin/true", options).exit_code, extra == 0 ? 0 : 127)
        << extra;
  }
}

}  // namespace
}  // namespace ov::env_file
