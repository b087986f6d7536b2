// SPDX-FileCopyrightText: 2026 The qor developers
// SPDX-License-Identifier: MIT
#include "check.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "check_ids.h"
#include "command/command.h"
#include "command/rules.h"
#include "inspect.h"
#include "json.h"
#include "output.h"
#include "platform.h"
#include "release_digest.h"
#include "resources.h"
#include "sha256.h"
#include "supervisor.h"
#if defined(_WIN32)
#  include "utf16_windows.h"
#endif

namespace qor::host {
namespace {

using Clock = std::chrono::steady_clock;

// A file renamed over the library's path, or written, while its check ran.
constexpr const char kChanged[] = "the file changed while it was checked: check it again";

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void Fact(const char* label, const std::string& value) {
  char lead[32];
  (void)std::snprintf(lead, sizeof lead, "  %-10s ", label);
  // A path stays whole, to be copied as it is, spaces and all.
  Print("%s", std::string(label) == "path:" ? (lead + value + "\n").c_str()
                                            : Wrapped(lead, value, 13).c_str());
}

// Says `text` as a paragraph of short lines, each indented by `indent` spaces.
void Paragraph(Report& report, const std::string& text, std::size_t indent) {
  const std::string lines = Wrapped(std::string(indent, ' '), text, indent);
  for (std::size_t at = 0, end = 0; (end = lines.find('\n', at)) != std::string::npos;
       at = end + 1) {
    report.Say(lines.substr(at, end - at));
  }
}

std::string Format(const char* format, double value) {
  char text[160];
  (void)std::snprintf(text, sizeof text, format, value);
  return text;
}

// No build of qor comes near this size; a file beyond it is no copy of one, and hashing it,
// which takes minutes under an emulator, would say nothing that its size does not.
constexpr long long kLargestHashed = 64LL << 20;

// The places of a DLL that signing changes, which the release's digest leaves out: its
// checksum, the entry of its certificate table, and the table itself, from `end` on.
struct Unsigned {
  std::uint64_t checksum = 0;
  std::uint64_t certificates = 0;
  std::uint64_t end = 0;
  bool only_signature = true;  // nothing but a certificate table follows `end`

  bool Counts(std::uint64_t at) const {
    return at < end && (checksum == 0 || at < checksum || at >= checksum + 4) &&
           (certificates == 0 || at < certificates || at >= certificates + 8);
  }
};

Unsigned UnsignedPlaces(std::FILE* file, std::uint64_t size) {
  Unsigned places{0, 0, size};
  unsigned char bytes[4] = {};
  const auto word = [&](std::uint64_t at) {
    std::uint64_t value = 0;
    if (!ReadAt(file, at, 4, bytes)) return value;
    for (std::size_t i = 4; i-- > 0;) value = value << 8 | bytes[i];
    return value;
  };
  if (!ReadAt(file, 0, 2, bytes) || bytes[0] != 'M' || bytes[1] != 'Z' || size < 64) return places;
  const std::uint64_t optional = word(0x3c) + 24;
  const bool wide = (word(optional) & 0xffff) == 0x20b;
  places.checksum = optional + 64;
  places.certificates = optional + (wide ? 112 : 96) + 32;
  const std::uint64_t table = word(places.certificates);
  if (table > 0 && table <= size) {
    places.end = table;
    places.only_signature = table + word(places.certificates + 4) == size;
  }
  return places;
}

// The file's SHA-256, which a user holds against SHA256SUMS, and the digest that qor-call
// compares with its release's library: the same bytes but, for a DLL, without what signing
// changes, and padded with zeros to a multiple of eight, as the archive's DLL is. The padding
// would give a copy cut short by a few zeros the release's digest, so the length that the
// digest counts is compared too.
struct Digests {
  std::string sha256;  // in hex, or words that say why there is none
  std::string release;
  bool hashed = false;
  std::uint64_t size = 0;     // the file's
  std::uint64_t counted = 0;  // what the release's digest counts of it, padding aside
  bool only_signature = true;
};

Digests FileDigests(const std::string& path) {
  std::FILE* file = OpenFile(path);
  if (file == nullptr) return {"unknown (cannot read the file)", ""};
  const long long size = FileSize(file);
  if (size > kLargestHashed) {
    (void)std::fclose(file);
    return {Format("not computed: the file holds %.1f GiB, far more than any build of qor",
                   static_cast<double>(size) / (1 << 30)),
            "", false, static_cast<std::uint64_t>(size)};
  }
  const Unsigned places = UnsignedPlaces(file, static_cast<std::uint64_t>(size < 0 ? 0 : size));
  Sha256 whole;
  Sha256 release;
  std::vector<unsigned char> chunk(std::size_t{64} * 1024);
  std::size_t got = 0;
  std::uint64_t at = 0;
  bool read = ReadAt(file, 0, 0, chunk.data());
  while (read && (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    whole.Add(chunk.data(), got);
    for (std::size_t i = 0; i < got;) {
      std::size_t run = 0;
      while (i + run < got && places.Counts(at + i + run)) ++run;
      release.Add(chunk.data() + i, run);
      i += run;
      while (i < got && !places.Counts(at + i)) ++i;
    }
    at += got;
  }
  read = read && std::ferror(file) == 0;
  (void)std::fclose(file);
  if (!read) return {"unknown (cannot read the file)", ""};
  const unsigned char zeros[8] = {};
  if (places.checksum != 0) release.Add(zeros, (8 - places.end % 8) % 8);
  return {whole.Finish(), release.Finish(),     true, static_cast<std::uint64_t>(size),
          places.end,     places.only_signature};
}

std::string Folder(const std::string& path) {
  const std::size_t slash =
      path.find_last_of(ThisProgram().system == Target::System::kWindows ? "/\\" : "/");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// BUILD-INFO lies in the archive's share/doc/qor, and in a build tree beside bin/.
std::vector<std::string> BuildInfo(const std::string& library) {
  const std::string folder = Folder(library);
  for (const std::string& candidate :
       {folder + "/../share/doc/qor/BUILD-INFO", folder + "/../BUILD-INFO"}) {
    std::FILE* file = OpenFile(candidate);
    if (file == nullptr) continue;
    std::vector<std::string> lines;
    char line[512];
    while (lines.size() < 16 && std::fgets(line, sizeof line, file) != nullptr) {
      std::string text = line;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      lines.push_back(text);
    }
    (void)std::fclose(file);
    return lines;
  }
  return {};
}

// What the parent finds out of the file itself, before any child starts: the file may be as
// large as a disk holds, and its hashing must count against no step of the child's.
struct FileFacts {
  Digests digests;
  std::vector<std::string> build_info;
};

FileFacts FactsOf(const std::string& path) {
  return {FileDigests(path), BuildInfo(AbsolutePath(path))};
}

// What the report says of the library: each fact, and where it came from.
struct LibraryFacts {
  std::string path;
  std::string sha256;
  bool hashed = false;
  // "as-released" or "not-released" when this qor-call knows its release's bytes.
  std::string release;
  bool changed = false;  // the file changed while it was checked: no verdict holds
  bool whole = false;    // its headers told its target: the rest is known too
  std::string target;    // in words
  std::string archive;
  std::string version;
  std::string version_source;  // "BUILD-INFO", "version-resource", "file-name", or empty
  std::string commit;
  std::string hosts;
};

LibraryFacts LibraryFactsOf(const std::string& path, const Inspection& inspection,
                            const FileFacts& facts, const std::string& resource, bool whole) {
  LibraryFacts library;
  library.path = AbsolutePath(path);
  library.sha256 = facts.digests.sha256;
  library.hashed = facts.digests.hashed;
  const Digests& digests = facts.digests;
  if (!std::string(QOR_RELEASE_DIGEST).empty() && !digests.release.empty()) {
    const bool same = digests.release == QOR_RELEASE_DIGEST && digests.only_signature &&
                      digests.counted == QOR_RELEASE_SIZE;
    library.release = same ? "as-released" : "not-released";
  } else if (QOR_RELEASE_SIZE != 0 && digests.size > QOR_RELEASE_SIZE && !digests.hashed) {
    // Too large to hash, and its size alone says that it is not the release's.
    library.release = "not-released";
  }
  library.whole = whole;
  if (!whole) return library;
  library.target = Describe(inspection.target);
  library.archive = ArchiveOf(inspection.target);
  for (const std::string& line : facts.build_info) {
    if (line.rfind("qor ", 0) == 0) library.version = line.substr(4);
    if (line.rfind("commit: ", 0) == 0) library.commit = line.substr(8);
  }
  if (!facts.build_info.empty()) {
    library.version_source = "BUILD-INFO";
  } else if (!resource.empty()) {
    library.version = resource;
    library.version_source = "version-resource";
  } else if (const std::string name = library.path.substr(library.path.find_last_of("/\\") + 1);
             name.rfind("libqor.so.", 0) == 0) {
    library.version = name.substr(10);
    library.version_source = "file-name";
  }
  library.hosts =
      std::string(inspection.target.system == Target::System::kWindows ? "loads only into "
                                                                       : "loads into ") +
      HostsOf(inspection.target);
  return library;
}

// Whether the file is byte for byte the library that was released with this qor-call.
void DescribeRelease(const LibraryFacts& library) {
  const std::string target = ArchiveOf(ThisProgram());
  if (library.changed) {
    Fact("release:", "not known: " + std::string(kChanged));
  } else if (library.release == "as-released") {
    Fact("release:", "the library of qor " QOR_VERSION " for " + target + ", as released");
  } else if (!library.release.empty()) {
    Fact("release:", "not the bytes of qor " QOR_VERSION "'s released library for " + target);
  }
}

// What the bytes of the file tell: its path, its hash (or why there is none, as the document
// gives it), and the release's verdict, whether or not the headers told the rest.
void DescribeFile(const LibraryFacts& library) {
  Print("Library\n");
  Fact("path:", library.path);
  Fact("SHA-256:", library.sha256);
  DescribeRelease(library);
}

void DescribeLibrary(Report& report, const LibraryFacts& library, const Inspection& inspection) {
  DescribeFile(library);
  if (!library.whole) return;
  Fact("target:", library.target +
                      (library.archive.empty() ? "" : ", of the " + library.archive + " archive"));
  if (library.version_source == "BUILD-INFO") {
    if (!library.version.empty()) Fact("version:", library.version + " (BUILD-INFO)");
    if (!library.commit.empty()) Fact("commit:", library.commit);
  } else {
    Fact("version:", library.version_source == "version-resource"
                         ? library.version + " (the DLL's version resource)"
                     : library.version_source == "file-name"
                         ? library.version + " (from the file's name)"
                         : "unknown");
    Fact("commit:", "unknown: no BUILD-INFO beside the library (a lone copy); its archive has one");
  }
  Fact("hosts:", library.hosts);
  if (inspection.target.system == Target::System::kWindows) {
    const bool wide = inspection.target.bits == 64;
    Paragraph(report,
              "This check ran in a " + std::to_string(ThisProgram().bits) +
                  "-bit program, so it says nothing of " +
                  (wide ? "32-bit programs (32-bit LabVIEW)" : "64-bit programs (64-bit LabVIEW)") +
                  ": for those, run the " + (wide ? "windows-x86" : "windows-x64") +
                  " archive's qor-call on its own DLL.",
              13);
  }
}

}  // namespace

void DescribeFound(const std::string& path) {
  DescribeFile(LibraryFactsOf(path, Inspect(path), FactsOf(path), "", false));
}

namespace {

void DescribeMachine() {
  Print("Machine\n");
  Fact("system:", SystemDescription());
  Fact("processor:", ProcessorDescription());
  Fact("program:", "qor-call " QOR_VERSION ", " + std::to_string(ThisProgram().bits) +
                       "-bit, of the " + ArchiveOf(ThisProgram()) + " archive");
  if (ThisProgram().system == Target::System::kLinux) {
    Fact("C library:", "glibc " + CLibraryVersion());
  }
}

std::string Answer(char* answer) {
  std::string text = answer != nullptr ? answer : "(null)";
  ReleaseAnswer(answer);
  return text;
}

// One call: the answer, and whether it took at least `wait` milliseconds.
bool Expect(Report& report, const std::string& id, Function function, const char* label,
            const char* command, const std::string& expected, int wait) {
  report.Step(std::string("its call of ") + label, wait + kPatience);
  const Clock::time_point start = Clock::now();
  const std::string answer = Answer(function(command));
  const double took = Milliseconds(Clock::now() - start);
  const bool ok = answer == expected && took >= wait - EarlyByMs();
  std::string what = std::string(label) + " -> " + answer;
  if (answer != expected) what += " (expected " + expected + ")";
  if (took < wait - EarlyByMs()) what += Format(" after only %.2f ms", took);
  report.Result(id, ok, what, {{"took", took, "ms"}, {"wait", static_cast<double>(wait), "ms"}});
  return ok;
}

// The answer to a command of `wait`, by the library's own rule.
std::string ResultOf(std::int32_t wait) {
  const qor::Answer answer = FormatResult(wait);
  return std::string(answer.view());
}

// Exactly one draw from the process's own generator: seeded first, so that the draw is known
// (and short) rather than whatever an unseeded generator gives first.
void CheckRandom(Report& report, Function function) {
  unsigned seed = 1;
  int draw = 0;
  for (; seed < 100000; ++seed) {
    std::srand(seed);
    draw = SelectWait("wait=random", DrawFromCLibrary);
    if (draw <= 40) break;
  }
  std::srand(seed);
  (void)std::rand();
  const int next = std::rand();
  std::srand(seed);
  const std::string expected = ResultOf(draw);
  const bool answered =
      Expect(report, check_ids::kRandomSeededDraw, function,
             "wait=random (seeded, one draw predicted)", "wait=random", expected, draw);
  if (answered) {
    report.Result(check_ids::kRandomDrawsOnce, std::rand() == next,
                  "wait=random draws exactly one number");
  }
}

// A case's identifier, for good: its command as the table writes it, without the quotes.
std::string CommandId(const CommandRule& rule) {
  std::string source = rule.source;
  if (source.size() > 2 && source.front() == '"' && source.back() == '"' &&
      source.find('"', 1) == source.size() - 1) {
    source = source.substr(1, source.size() - 2);
  }
  return check_ids::kCommandsFamily + source;
}

// Every case of the rules' table that a call can show here in a moment: those that the C
// library's generator decides are CheckRandom's, and the longest waits are the unit tests'.
void CheckCommands(Report& report, Function function) {
  report.Say("Commands");
  constexpr int kLongestWait = 250;
  for (const CommandRule& rule : kCommandRules) {
    if (rule.draw == kNoDraw && rule.wait <= kLongestWait) {
      Expect(report, CommandId(rule), function, rule.source, rule.command, rule.answer, rule.wait);
    }
  }
  CheckRandom(report, function);
}

void CheckTiming(Report& report, Function function) {
  report.Say("Timing (milliseconds: shortest, median and longest call, over the calls)");
  const std::string note = TimerNote();
  if (!note.empty()) Paragraph(report, note + ".", 2);
  struct Round {
    int wait;
    int calls;
  };
  // Enough calls for a median, few enough for the whole to take a few seconds.
  for (const Round round : {Round{0, 200}, Round{1, 100}, Round{10, 30}, Round{100, 10}}) {
    const std::string command = "wait=" + std::to_string(round.wait);
    report.Step("its calls of " + command + " (" + std::to_string(round.calls) + " of them)",
                static_cast<long long>(round.wait) * round.calls + kPatience);
    std::vector<double> took;
    took.reserve(static_cast<std::size_t>(round.calls));
    bool answered = true;
    for (int i = 0; i < round.calls; ++i) {
      const Clock::time_point start = Clock::now();
      answered = Answer(function(command.c_str())) == ResultOf(round.wait) && answered;
      took.push_back(Milliseconds(Clock::now() - start));
    }
    std::sort(took.begin(), took.end());
    const double shortest = took.front();
    const double median = took[took.size() / 2];
    const double longest = took.back();
    // The contract is the lower bound; the upper one only catches a wait gone wrong, and
    // leaves room for a loaded machine.
    const double floor = round.wait - EarlyByMs();
    const bool ok =
        answered && shortest >= floor && median <= round.wait + 100 && longest <= round.wait + 2000;
    char line[200];
    (void)std::snprintf(line, sizeof line, "%-8s x%-3d %8.3f %8.3f %8.3f%s", command.c_str(),
                        round.calls, shortest, median, longest,
                        !answered          ? "  (a wrong answer)"
                        : shortest < floor ? "  (shorter than the wait)"
                        : !ok              ? "  (far longer than the wait)"
                                           : "");
    std::string id = check_ids::kTimingFamily;
    id += std::to_string(round.wait);
    report.Result(id, ok, line,
                  {{"calls", static_cast<double>(round.calls), "calls"},
                   {"wait", static_cast<double>(round.wait), "ms"},
                   {"shortest", shortest, "ms"},
                   {"median", median, "ms"},
                   {"longest", longest, "ms"}});
  }
}

// The wait that the threads take at once, and the most that all of them may take: one after
// the other they would take 16 times as long.
constexpr int kTogetherWait = 300;
constexpr double kTogetherAtMost = 1300;

struct Together {
  Function function;
  const std::atomic<bool>* go;
  Clock::time_point end;
  std::string answer;
};

void WaitTogether(void* argument) {
  auto& waiter = *static_cast<Together*>(argument);
  while (!waiter.go->load()) SleepMs(1);
  waiter.answer = Answer(waiter.function(("wait=" + std::to_string(kTogetherWait)).c_str()));
  waiter.end = Clock::now();
}

void CheckConcurrency(Report& report, Function function) {
  report.Say("Threads");
  constexpr std::size_t kThreads = 16;
  std::atomic<bool> go{false};
  std::vector<Together> waiters(kThreads, Together{function, &go, {}, {}});
  std::vector<Thread> threads(kThreads);
  std::size_t started = 0;
  while (started < kThreads && StartThread(threads[started], WaitTogether, &waiters[started])) {
    ++started;
  }
  SleepMs(20);
  report.Step(std::to_string(kThreads) +
                  " threads' calls of wait=" + std::to_string(kTogetherWait) + " at once",
              kTogetherWait + kPatience);
  const Clock::time_point start = Clock::now();
  go = true;
  for (std::size_t i = 0; i < started; ++i) JoinThread(threads[i]);
  if (started < kThreads) {
    report.Result(check_ids::kThreadsTogether, false,
                  "cannot start " + std::to_string(kThreads) + " threads");
    return;
  }
  bool answered = true;
  Clock::time_point last = start;
  for (const Together& waiter : waiters) {
    answered = answered && waiter.answer == ResultOf(kTogetherWait);
    last = std::max(last, waiter.end);
  }
  const double took = Milliseconds(last - start);
  report.Result(check_ids::kThreadsTogether,
                answered && took >= kTogetherWait - EarlyByMs() && took < kTogetherAtMost,
                std::to_string(kThreads) + " threads each waiting " +
                    std::to_string(kTogetherWait) + " ms at once all answered after " +
                    Format("%.0f ms", took),
                {{"threads", static_cast<double>(kThreads), "threads"},
                 {"wait", kTogetherWait, "ms"},
                 {"took", took, "ms"}});
}

void CheckLoadCycles(Report& report, const std::string& path) {
  report.Say("Loading and unloading");
  constexpr std::size_t kRounds = 5;
  constexpr std::size_t kPerRound = 220;  // past a Windows process's 1,088 TLS slots in all
  std::vector<std::size_t> figures;
  figures.reserve(kRounds * Resources().size());
  for (std::size_t round = 0; round < kRounds; ++round) {
    // An emulated loader takes a few milliseconds a cycle.
    report.Step("its cycles of load, call of wait=0 and unload", 6LL * kPatience);
    for (std::size_t i = 0; i < kPerRound; ++i) {
      std::string why;
      Function function = nullptr;
      Library library = OpenLibrary(path, why);
      if (library != nullptr) function = FindFunction(library, "QOR_Function", why);
      const bool ok = function != nullptr && Answer(function("wait=0")) == ResultOf(0);
      if (library != nullptr) CloseLibrary(library);
      if (!ok) {
        report.Result(check_ids::kCyclesLoadUnload, false,
                      "load, call, unload: cycle " + std::to_string(round * kPerRound + i) +
                          " failed" + (why.empty() ? "" : ": " + why));
        return;
      }
    }
    RecordRound(figures);
  }
  report.Result(check_ids::kCyclesLoadUnload, true,
                std::to_string(kRounds * kPerRound) + " cycles of load, call, unload",
                {{"cycles", static_cast<double>(kRounds * kPerRound), "cycles"}});
  for (const Growth& growth : CompareRounds(figures)) {
    std::vector<Figure> rounds;
    for (std::size_t i = 0; i < growth.rounds.size(); ++i) {
      rounds.push_back({"after_round_" + std::to_string(i + 1),
                        static_cast<double>(growth.rounds[i]), growth.resource->unit});
    }
    report.Result(std::string(check_ids::kCyclesFamily) + growth.resource->id, growth.flat,
                  (growth.flat ? "flat: " : "grows with each load: ") + growth.figures, rounds);
  }
}

void EveryCheck(Report& report, Function function, const std::string&,
                const std::vector<std::string>&) {
  report.Result(check_ids::kLibraryLoad, true,
                "loads through the system's loader, and has QOR_Function");
  CheckCommands(report, function);
  CheckTiming(report, function);
  CheckConcurrency(report, function);
  (void)SystemChecks(function, report);
}

// What the parent of the check knows before the child's first word, and says once: the
// library and the machine, before the first result. A library named without a folder, which
// the loader's search finds, is described from the file found, once the child has loaded it.
class Checked final : public Listener {
 public:
  Checked(Report& report, const std::string& path)
      : report_(report), path_(path), inspection_(Look(path)) {}

  void OnVersion(const std::string& resource) override {
    resource_ = resource;
    if (HasDirectory(path_)) Describe();
  }

  void OnFound(const std::string& file) override {
    if (described_ || HasDirectory(path_) || file.empty()) return;
    path_ = file;
    inspection_ = Look(file);
    Describe();
  }

  // Says what is known of the library, once: when the child found it, or has ended.
  void Describe() {
    if (described_) return;
    described_ = true;
    library_ = LibraryFactsOf(path_, inspection_, facts_, resource_, Describable());
    // The file has been hashed and read; a change after this shows at the end.
    (void)Changed();
    if (report_.quiet()) return;
    if (Describable() || Damaged()) DescribeLibrary(report_, library_, inspection_);
    DescribeMachine();
    Print("Loading\n");
  }

  // Whether the file changed since it was held, then or now: what was hashed and read may
  // then not be what the child loaded, and no verdict on it holds.
  bool Changed() {
    if (!library_.changed && held_ && held_->Changed()) {
      library_.changed = true;
      library_.release.clear();
    }
    return library_.changed;
  }

  const Inspection& inspection() const { return inspection_; }
  const LibraryFacts& library() const { return library_; }
  bool Described() const { return Describable() || Damaged(); }

 private:
  // A file of this target whose headers are whole: what it is can be told.
  static bool Describable(const Inspection& inspection) {
    return inspection.verdict == Inspection::Verdict::kLoadable ||
           inspection.verdict == Inspection::Verdict::kLacking;
  }
  bool Describable() const { return Describable(inspection_); }

  // A file that a copy of the release could have become.
  static bool Damaged(const Inspection& inspection) {
    return inspection.verdict == Inspection::Verdict::kDamaged ||
           inspection.verdict == Inspection::Verdict::kNotALibrary;
  }
  bool Damaged() const { return Damaged(inspection_); }

  // Holds the file, then reads its headers and, where they are a library's, its digests.
  Inspection Look(const std::string& path) {
    if (!HasDirectory(path)) return Inspect(path);
    held_.emplace(path);
    Inspection inspection = Inspect(path);
    if (Describable(inspection) || Damaged(inspection)) facts_ = FactsOf(path);
    return inspection;
  }

  Report& report_;
  std::string path_;
  std::optional<HeldFile> held_;  // from before the first look at the file to the end
  FileFacts facts_;
  Inspection inspection_;
  std::string resource_;
  LibraryFacts library_;
  bool described_ = false;
};

// Why the library did not get through its checks, when it did not: its kind, the step where
// it happened, the report's words and the loader's own.
struct Failure {
  std::string kind;
  std::string step;
  std::string words;
  std::string loader_message;
};

// The exact path beside its text, when the text had to change to be UTF-8: on Windows as the
// UTF-16 code units that Windows holds, elsewhere as the bytes, each in hex.
void ExactPath(Json& json, const std::string& path) {
  if (IsUtf8(path)) return;
  std::string hex;
  char digits[8];
#if defined(_WIN32)
  for (const wchar_t unit : Widen(path)) {
    (void)std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(unit));
    hex += digits;
  }
  json.Text("path_utf16", hex);
#else
  for (const char byte : path) {
    (void)std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
    hex += digits;
  }
  json.Text("path_bytes", hex);
#endif
}

void Optional(Json& json, const char* key, const std::string& value) {
  if (value.empty()) {
    json.Null(key);
  } else {
    json.Text(key, value);
  }
}

// The machine-readable report: one JSON document, which the schema in share/qor describes.
void WriteJson(const Report& report, const Checked& checked, const Failure* failure) {
  const LibraryFacts& library = checked.library();
  Json json;
  json.Open()
      .Text("schema", QOR_CHECK_SCHEMA_ID)
      .Number("schema_version", QOR_CHECK_SCHEMA_VERSION);
  json.Open("program")
      .Text("name", "qor-call")
      .Text("version", QOR_VERSION)
      .Text("target", ArchiveOf(ThisProgram()))
      .Number("bits", ThisProgram().bits)
      .Close();
  json.Open("library").Text("path", library.path);
  ExactPath(json, library.path);
  if (checked.Described() && library.hashed) {
    json.Text("sha256", library.sha256).Null("sha256_note");
  } else {
    json.Null("sha256");
    Optional(json, "sha256_note", checked.Described() ? library.sha256 : "");
  }
  Optional(json, "release", library.release);
  if (library.whole) {
    json.Open("target").Text("description", library.target);
    Optional(json, "archive", library.archive);
    json.Close();
  } else {
    json.Null("target");
  }
  json.Open("version");
  Optional(json, "value", library.version);
  Optional(json, "source", library.version_source);
  json.Close().Open("commit");
  Optional(json, "value", library.commit);
  Optional(json, "source", library.commit.empty() ? "" : "BUILD-INFO");
  json.Close().Close();
  json.Open("machine")
      .Text("system", SystemDescription())
      .Text("processor", ProcessorDescription());
  if (ThisProgram().system == Target::System::kLinux) {
    json.Text("glibc", CLibraryVersion());
  } else {
    json.Null("glibc");
  }
  json.Close();
  json.OpenList("checks");
  for (const Finding& finding : report.findings()) {
    json.Open()
        .Text("id", finding.id)
        .Text("title", finding.what)
        .Text("outcome", !finding.run ? "not-run"
                         : finding.ok ? "held"
                                      : "failed");
    json.OpenList("figures");
    for (const Figure& figure : finding.figures) {
      json.Open()
          .Text("name", figure.name)
          .Number("value", figure.value)
          .Text("unit", figure.unit)
          .Close();
    }
    json.CloseList().Close();
  }
  json.CloseList();
  if (failure == nullptr) {
    json.Null("failure");
  } else {
    json.Open("failure").Text("kind", failure->kind);
    Optional(json, "step", failure->step);
    json.Text("words", failure->words);
    Optional(json, "loader_message", failure->loader_message);
    json.Close();
  }
  json.Open("summary")
      .Number("held", report.held())
      .Number("failed", report.failed())
      .Boolean("works", report.failed() == 0)
      .Close();
  json.Close();
  Print("%s\n", json.text().c_str());
}

}  // namespace

int RunChildCheck(const std::string& path, const std::vector<std::string>& arguments) {
  Report report(true);
  if (!report.Step("the reading of its version resource", kPatience)) return kUnheard;
  report.Version(VersionResource(path));
  const int status = InChild(report, path, arguments, EveryCheck);
  if (status == 0) CheckLoadCycles(report, path);
  return status;
}

int RunCheck(const std::string& path, bool json) {
  if (!json) Print("qor-call --check %s\n", path.c_str());
  Report report(false, json);
  Checked checked(report, path);
  const Inspection& inspection = checked.inspection();
  Failure failure;
  if (!WorthLoading(inspection)) {
    checked.Describe();
    failure.words = ExplainLoadFailure(path, inspection, "", &failure.kind);
    report.Result(check_ids::kLibraryLoad, false, "loads and has QOR_Function: " + failure.words);
  } else {
    const Outcome outcome = Supervise(report, kCheckInChild, RunChildCheck, path, {}, &checked);
    checked.Describe();
    failure.loader_message = outcome.loader_message;
    if (!outcome.failure.empty()) {
      failure.kind = outcome.kind;
      failure.step = outcome.step;
      failure.words = Unsound(path, outcome.failure);
      report.Result(check_ids::kLibrarySound, false, failure.words);
    } else if (!outcome.loaded) {
      failure.step = "its load";
      failure.words = ExplainLoadFailure(path, inspection, outcome.loader_message, &failure.kind);
      report.Result(check_ids::kLibraryLoad, false, "loads and has QOR_Function: " + failure.words);
    } else if (!outcome.proven) {
      failure.step = "the lookup of QOR_Function";
      failure.words = ExplainMissingExport(path, outcome.loader_message, &failure.kind);
      report.Result(check_ids::kLibraryLoad, false, "loads and has QOR_Function: " + failure.words);
    }
  }
  if (checked.Changed()) report.Result(check_ids::kLibraryUnchanged, false, kChanged);
  if (json) {
    WriteJson(report, checked, failure.kind.empty() ? nullptr : &failure);
  } else if (report.failed() == 0) {
    Print("All %d checks held: the library works here.\n", report.held());
  } else {
    Print("%d of %d checks FAILED:\n", report.failed(), report.held() + report.failed());
    for (const std::string& failed : report.failures()) {
      Print("%s", Wrapped("  ", failed, 4).c_str());
    }
  }
  (void)std::fflush(stdout);
  return report.failed() == 0 ? 0 : 1;
}

}  // namespace qor::host
