/*
 * Turns the argument list of kvframe into a KvFrameOptions and builds the simulated transmitter it
 * names. ParseKvFrameOptions first walks all words, storing option values and setting the rest
 * aside, and then checks the combination: help, window mode, or one command with its operands. The
 * device text and the parameter file name are only stored there; MakeDevice interprets the device
 * later, so a wrong variant is reported by it and not by the parser. Both functions report a
 * failure through their error string.
 */
#include "frame/KvFrameOptions.h"

#include <algorithm>
#include <charconv>

namespace kv::frame {

namespace {

// Accepts plain decimal digits that fill the whole text and fit 32 bits: a sign, a blank or a
// trailing letter fails. On false, out may still hold the leading digits (12x leaves 12), so
// callers use it only after true.
bool Number(const std::string& text, uint32_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

bool IsStep(const std::string& s) {
  for (const char* step : {"upload", "download", "reconnect", "refresh", "info", "functions"})
    if (s == step) return true;
  return false;
}

}  // namespace

// This text is not derived from the parser: a new option, step, default or device variant has to
// be entered here as well as in the code that reads it.
std::string KvFrameUsage() {
  return "usage: kvframe [options] info|functions|upload|download|project FILE [steps]\n"
         "       kvframe [options] --window [--open ID...] [--grab DIR]\n"
         "\n"
         "Runs a DTM in the frame stand-in against the simulated transmitter and prints the event\n"
         "log, then the document (the parameters after an upload or download).\n"
         "  info          the DTM's information document\n"
         "  functions     its function document, then the functions a frame offers of it\n"
         "  upload        reads the device, prints the parameters\n"
         "  download      writes the device (after --parameters), prints the parameters\n"
         "  project FILE  loads the DTM from FILE when it exists, runs the steps (upload, download,\n"
         "                reconnect, refresh, info, functions) and saves it back\n"
         "\n"
         "options:\n"
         "  --dtm PROGID|fake       the DTM (default KvFdtMainOem.CFDT12BO; fake: KvFakeDtm.FakeDtm)\n"
         "  --device sim[:VARIANT]  the transmitter: sim, sim:wrong-identity, sim:image=FILE, or a\n"
         "                          directory variant (short-header, list10, list14, split, offset0, beyond)\n"
         "  --latency MS            the channel's answer time (default 20)\n"
         "  --in-call               the channel answers inside the request call\n"
         "  --timeout MS            the longest wait (default twice the registry's Timeout)\n"
         "  --role ROLE             observer, operator, maintenance or planningEngineer (default)\n"
         "  --tag TAG               the DTM's system tag (default KV_DTM_1)\n"
         "  --language ID           the frame's language, a Windows language id (1031 German, 1033\n"
         "                          English, 1036 French), given to the DTM once it has its channel;\n"
         "                          by default the DTM keeps its own (English)\n"
         "  --parameters FILE       a parameter document set before a download\n"
         "  --persist KIND          bag (default), stream or storage\n"
         "  --verbose               also prints the transmitter's log, and every failure the frame\n"
         "                          or the DTM lets pass to standard error; the window's function\n"
         "                          list names each function's control class\n"
         "  --window                shows the DTM's functions in a window; each control opens in its\n"
         "                          own subwindow\n"
         "  --open ID[,ID...]       (with --window) opens these functions at the start, in order (one\n"
         "                          without user interface, such as 10009 Reconnect, is invoked); a\n"
         "                          function the DTM hides, disables or does not list says why and\n"
         "                          opens nothing (the frame starts the standard functions 2-13,\n"
         "                          such as 3 Online Compare, itself); repeatable\n"
         "  --grab DIR              (with --window) writes PNGs of the window and its controls into\n"
         "                          DIR, closes them and ends; every question of the DTM meanwhile is\n"
         "                          written as a PNG and answered with its default button; a run\n"
         "                          that outlives four time-outs ends with status 2\n"
         "\n"
         "exit status: 0 success, 1 the DTM failed, 2 a time-out or a usage error\n";
}

// Fills a local copy and moves it to out only at a successful return, so a failed parse leaves the
// caller's options untouched. A repeated option overwrites its earlier value, except --open, which
// adds to the list.
bool ParseKvFrameOptions(const std::vector<std::string>& args, KvFrameOptions& out, std::string& error) {
  KvFrameOptions o;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next word as the value and advances the loop's own index, so the word is not read
    // again as an option. It is taken whatever it looks like: --tag --verbose sets the tag to
    // --verbose.
    const auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--window") {
      o.window = true;
    } else if (a == "--open") {
      if (!value(v)) return false;
      std::size_t from = 0;
      // The bound includes v.size() so that an empty last piece is still seen. With 3,10009 the
      // pieces end at 1 and 7, and from becomes 8, which ends the loop. With a trailing comma, as
      // in 3, the second round starts at 2, the text's size, finds nothing there and is refused.
      while (from <= v.size()) {
        const std::size_t comma = std::min(v.find(',', from), v.size());
        uint32_t id = 0;
        if (!Number(v.substr(from, comma - from), id)) {
          error = "--open needs function ids (numbers, separated by commas)";
          return false;
        }
        // The id is kept as typed; the number was needed only for the check.
        o.openIds.push_back(v.substr(from, comma - from));
        from = comma + 1;
      }
    } else if (a == "--grab") {
      if (!value(o.grabDir)) return false;
      if (o.grabDir.empty()) {
        error = "--grab needs a folder";
        return false;
      }
    } else if (a == "--in-call") {
      o.project.channel.inCall = true;
    } else if (a == "--dtm") {
      if (!value(v)) return false;
      o.project.dtm = v == "fake" ? kFakeDtmProgId : v;
    } else if (a == "--device") {
      if (!value(v)) return false;
      o.device = v;
    } else if (a == "--latency" || a == "--timeout") {
      if (!value(v)) return false;
      uint32_t n = 0;
      // Zero is a valid latency but no valid time-out, because a timeoutMs of 0 already means
      // twice the registry's value in ProjectSettings.
      if (!Number(v, n) || (a == "--timeout" && n == 0)) {
        error = a + " needs a number of milliseconds" + (a == "--timeout" ? " above 0" : "");
        return false;
      }
      (a == "--latency" ? o.project.channel.latency : o.project.timeoutMs) = n;
    } else if (a == "--role") {
      if (!value(v)) return false;
      o.project.role = fdt::UserRoleFromText(v);
      // Converting the role back to text is the check: a word is accepted only if it is exactly
      // the text of the role it was read as.
      if (fdt::UserLevelText(o.project.role) != v) {
        error = "--role is observer, operator, maintenance or planningEngineer";
        return false;
      }
    } else if (a == "--tag") {
      if (!value(v)) return false;
      if (v.empty()) {
        error = "--tag needs a tag";
        return false;
      }
      o.project.tag = v;
    } else if (a == "--language") {
      if (!value(v)) return false;
      uint32_t id = 0;
      // The setting is a signed 32-bit number in which 0 stands for no language, so both 0 and
      // values above 0x7FFFFFFF are refused before the cast.
      if (!Number(v, id) || id == 0 || id > 0x7FFFFFFFu) {
        error = "--language needs a Windows language id (a number above 0, such as 1031)";
        return false;
      }
      o.project.language = static_cast<int32_t>(id);
    } else if (a == "--parameters") {
      if (!value(o.parametersFile)) return false;
    } else if (a == "--persist") {
      if (!value(v)) return false;
      const auto kind = PersistKindFromName(v);
      if (!kind) {
        error = "--persist is bag, stream or storage";
        return false;
      }
      o.persist = *kind;
    } else if (a.rfind("--", 0) == 0) {
      // Reached only by words with two dashes that no branch above knows. A word with a single
      // dash, other than -h, is taken as a command word and refused further down.
      error = "unknown option " + a;
      return false;
    } else {
      words.push_back(a);
    }
  }
  // Help is honoured before the checks of mode and command, so --help alone is enough. It comes
  // after the loop, though, so a bad option anywhere on the line still fails.
  if (o.help) {
    out = std::move(o);
    return true;
  }
  if ((!o.openIds.empty() || !o.grabDir.empty()) && !o.window) {
    error = "--open and --grab go with --window";
    return false;
  }
  // Window mode replaces the command, so it returns here with command, projectFile and steps left
  // empty.
  if (o.window) {
    if (!words.empty()) {
      error = "--window takes no command (unexpected " + words[0] + ")";
      return false;
    }
    out = std::move(o);
    return true;
  }
  if (words.empty()) {
    error = "no command";
    return false;
  }
  o.command = words[0];
  // Only project takes operands: the second word is the file, unchecked here, and every further
  // word must be a known step. Steps keep their order and may repeat.
  if (o.command == "project") {
    if (words.size() < 2) {
      error = "project needs a FILE";
      return false;
    }
    o.projectFile = words[1];
    for (std::size_t i = 2; i < words.size(); ++i) {
      if (!IsStep(words[i])) {
        error = "unknown step " + words[i];
        return false;
      }
      o.steps.push_back(words[i]);
    }
  } else if (o.command == "info" || o.command == "functions" || o.command == "upload" || o.command == "download") {
    if (words.size() > 1) {
      error = "unexpected " + words[1];
      return false;
    }
  } else {
    error = "unknown command " + o.command;
    return false;
  }
  out = std::move(o);
  return true;
}

// Tries the forms from the most specific to the directory names, so image= and wrong-identity are
// taken before the variant lookup. A null result comes with a reason in error; for an image file
// that fails to load, Image::Load supplies it.
std::shared_ptr<devicesim::Transmitter> MakeDevice(const KvFrameOptions& options, std::string& error) {
  const std::string& d = options.device;
  if (d == "sim") return std::make_shared<devicesim::Transmitter>();
  if (d.rfind("sim:", 0) != 0) {
    error = "--device " + d + " is not the simulated transmitter (sim[:VARIANT])";
    return nullptr;
  }
  // Drops the four characters of the prefix; the image form drops six more, so sim:image=a.bin
  // loads a.bin.
  const std::string variant = d.substr(4);
  if (variant.rfind("image=", 0) == 0) {
    devicesim::Image image;
    if (!devicesim::Image::Load(variant.substr(6), image, error)) return nullptr;
    return std::make_shared<devicesim::Transmitter>(std::move(image));
  }
  if (variant == "wrong-identity") {
    auto device = std::make_shared<devicesim::Transmitter>();
    // Starts from the default transmitter and overwrites two bytes of its physical block before
    // the device is handed out, so everything else answers as the default does.
    device->GetMemory().Poke(devicesim::BlockType::Physical, 1, 10, {0x00, 0x27});
    return device;
  }
  if (const auto directory = devicesim::DirectoryVariantFromName(variant))
    return std::make_shared<devicesim::Transmitter>(devicesim::DefaultImage(), *directory);
  error = "unknown device variant " + variant;
  return nullptr;
}

}  // namespace kv::frame
