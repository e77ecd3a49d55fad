#include "fileservices/allfix.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "areas/dry_run_base.h"
#include "areas/msgarea.h"
#include "areas/tob.h"
#include "areas/written_areas.h"
#include "fileservices/file_info.h"
#include "fileservices/file_service.h"
#include "fileservices/templates.h"
#include "frame/catalogue.h"
#include "frame/fatal.h"
#include "frame/log.h"
#include "frame/settings.h"
#include "platform/env.h"
#include "support/locking.h"
#include "support/text.h"

namespace kes {

namespace {

constexpr size_t kMaxTo = 80;
constexpr size_t kMaxAddressPart = 30;
constexpr int32_t kProgressStep = 16;
// A message file that does not exist, in a *.MSG area (file layer error 2).
constexpr uint16_t kErrMissingMessage = 10002;

// A request kept from the reading pass until it is answered: the header of
// its message (the text is not needed) and which answer it asks for.
struct PendingRequest {
  std::unique_ptr<TMessage> msg;
  bool second_answer = false;
};

void Console(const std::string& text) { GetEnv()->ConsoleWrite(text); }

// Bytes that lines take in a message body: each line and its CR.
size_t BodySize(const StringList& lines) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 1;
  return size;
}

// Appends lines to body while the body stays within room bytes; gives the
// number of lines appended.
size_t AppendWithinRoom(const StringList& lines, size_t room, size_t* used, StringList* body) {
  size_t n = 0;
  while (n < lines.size() && *used + lines[n].size() + 1 <= room) {
    *used += lines[n].size() + 1;
    body->push_back(lines[n]);
    ++n;
  }
  return n;
}

StringList Expanded(const TextBlock* block, const TemplateContext& context) {
  StringList lines;
  if (block) {
    for (const std::string& line : *block) lines.push_back(ExpandTemplate(line, context));
  }
  return lines;
}

std::string FoundLine(int32_t found, int64_t total_size) {
  return "> " + GetMessage(kMsgFilesFound) + " : " + IntToStr(found) + " (" + SizeText(total_size) +
         ")";
}

// Whether a message to to is a request for this system ("ALLFIX" or
// "KESTRN", then nothing for a first answer or this system's address for a
// second one).
bool AddressedToThisSystem(const std::string& to, bool* second_answer) {
  const std::string name = UpperCase(Trim(to)).substr(0, kMaxTo);
  if (name.compare(0, 6, "ALLFIX") != 0 && name.compare(0, 6, "KESTRN") != 0) return false;
  const std::string address =
      Trim(name.substr(std::min<size_t>(6, name.size()))).substr(0, kMaxAddressPart);
  if (!address.empty() && address != SystemAddressText) return false;
  *second_answer = !address.empty();
  return true;
}

// Reads the request area from its scan pointer (from its first message with
// RESCAN) to its last message, keeps the requests addressed to this system
// and gives the index of the last message read.
int32_t ReadRequests(const TOB& area, std::vector<PendingRequest>* requests) {
  TMsgBase* base = area.Base.get();
  const bool fido = MsgAreas[FindMsgArea(area.Tag)]->BaseType == btFido;
  const int32_t first = RescanMode ? 1 : base->GetLastRead() + 1;
  const int32_t last = base->MessageCount();
  if (DebugMode) {
    LogLine("AfxScan old : " + IntToStr(first - 1));
    LogLine("AfxScan last : " + IntToStr(last));
  }
  for (int32_t i = first; i <= last; ++i) {
    if (i % kProgressStep == 0) Console("Msg " + IntToStr(i) + "/" + IntToStr(last) + "\r");
    const uint16_t error_before = MsgBErr;
    std::unique_ptr<TMessage> msg = base->ReadMessage(i);
    if (!msg) {
      // Readers delete *.MSG files: a missing one is a hole in the area, as
      // for the message filters, not a damaged base that would stop every
      // later run at the same request.
      if (fido && MsgBErr == kErrMissingMessage) {
        if (DebugMode) LogLine("Message #" + IntToStr(i) + " does not exist, skipped");
        MsgBErr = error_before;
        continue;
      }
      Console("\n");
      FatalError(GetMessage(kMsgUnableToRead) + " (" + IntToStr(MsgBErr) + ")");
    }
    bool second_answer = false;
    if (!AddressedToThisSystem(msg->To, &second_answer)) continue;
    ++AfxRequestCount;
    msg->Text.clear();
    msg->Text.shrink_to_fit();
    msg->Kludges.clear();
    // The sender's name and the subject come from outside and go into the
    // answer and the log: a control character there could start a line of
    // its own (a fake control line or log line).
    msg->From = BlankControls(msg->From);
    msg->Subject = BlankControls(msg->Subject);
    requests->push_back({std::move(msg), second_answer});
  }
  return last;
}

// Searches the files for one request and adds the answer to answer_area;
// false when there is nothing to answer (empty request, nothing found).
bool AnswerRequest(const PendingRequest& pending, const TOB& answer_area) {
  AfxRequest request;
  std::string summary;
  if (!AnalyzeRequest(pending.msg->Subject, kMaxText, &request, &summary)) return false;
  std::unique_ptr<AfxAnswerSet> set =
      pending.second_answer
          ? AfxAnswerSet::Make(AfxScan, request, AfxMaxAnswers, AfxMaxSecondAnswers)
          : AfxAnswerSet::Make(AfxScan, request, 0, AfxMaxAnswers);
  if (!set) return false;

  std::unique_ptr<TMessage> answer = pending.msg->MakeReply();
  answer->OrigZone = SystemAddress.Zone;
  answer->OrigNet = SystemAddress.Net;
  answer->OrigNode = SystemAddress.Node;
  answer->OrigPoint = SystemAddress.Point;
  answer->AddKludge(kPidKludge);
  answer->AddKludge(kChrsKludge);
  answer->From = ("KESTRN " + SystemAddressText).substr(0, kFromSize - 1);
  // Local, as every message the program composes: tossers export only
  // local messages.
  answer->Attr = kAttrLocal;
  answer->MakeFromText(AfxAnswerBody(summary, pending.second_answer, set.get(), answer.get()));

  if (DryRun && LogLevel >= 2) {
    LogLine(GetMessage(kMsgWouldAnswer) + " " + pending.msg->From + " : \"" + pending.msg->Subject +
            "\"");
    LogWouldPost(answer_area.Tag, *answer);
  }
  if (!answer_area.Base->AddMessage(answer.get())) {
    FatalError(GetMessage(kMsgCouldNotAdd) + " (" + IntToStr(MsgBErr) + ")");
  }
  RecordWrittenArea(answer_area.Tag);
  ++AfxAnswerCount;
  return true;
}

}  // namespace

std::unique_ptr<AfxAnswerSet> AfxAnswerSet::Make(const std::vector<FileAreaDef*>& scan_list,
                                                 const AfxRequest& request, int32_t skip,
                                                 int32_t max) {
  auto set = std::make_unique<AfxAnswerSet>();
  set->FirstAnswer = skip == 0;
  for (FileAreaDef* area : scan_list) {
    if (set->Truncated) break;
    std::optional<std::vector<FileEntry>> found = SearchArea(*area, request);
    if (!found) continue;
    std::vector<FileEntry>& entries = *found;
    // The files skipped for a second answer run across areas.
    const size_t skipped = std::min(entries.size(), static_cast<size_t>(std::max(skip, 0)));
    entries.erase(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(skipped));
    skip -= static_cast<int32_t>(skipped);
    if (entries.empty()) continue;
    set->Found += static_cast<int32_t>(entries.size());
    if (set->Found > max) {
      entries.resize(entries.size() - static_cast<size_t>(set->Found - max));
      set->Found = max;
      set->Truncated = true;
    }
    // An area whose matches all fall beyond the limit is still shown.
    set->Areas.push_back(area);
    set->Results.push_back(std::move(entries));
  }
  if (set->Found == 0) return nullptr;
  return set;
}

std::optional<std::vector<FileEntry>> SearchArea(const FileAreaDef& area,
                                                 const AfxRequest& request) {
  FilesList list;
  if (!OpenAreaFilesList(area, &list)) return std::nullopt;
  std::vector<FileEntry> matching;
  FileEntry entry;
  for (;;) {
    if (ReadFileEntry(list, &entry)) {
      if (MatchRequest(request, entry)) matching.push_back(entry);
    } else if (list.AtEnd()) {
      break;
    }
  }
  return matching;
}

StringList AfxAnswerBody(const std::string& summary, bool second_answer, AfxAnswerSet* set,
                         TMessage* answer) {
  TemplateContext framing;
  framing.Areas = &AfxScan;
  framing.Message = answer;

  StringList body;
  body.push_back(GetMessage(kMsgYourRequest) + " \xAE" + summary + "\xAF");
  body.push_back("");
  for (std::string& line : Expanded(AfxFoundHdr.get(), framing)) body.push_back(std::move(line));
  if (second_answer) body.push_back(GetMessage(kMsgSecondAnswer));
  body.push_back("");

  // The list stops where the lines after it, with the largest figures they
  // can show, would no longer fit in a message.
  const StringList footer = Expanded(AfxFoundFtr.get(), framing);
  const size_t tail =
      BodySize({FoundLine(std::numeric_limits<int32_t>::max(), std::numeric_limits<int64_t>::max()),
                GetMessage(kMsgOtherFilesNote), ""}) +
      BodySize(footer);
  const size_t room = kMaxComposedText > tail ? kMaxComposedText - tail : 0;
  size_t used = BodySize(body);

  int32_t listed = 0;
  int64_t total_size = 0;
  bool full = false;
  for (size_t a = 0; a < set->Areas.size() && !full; ++a) {
    FileAreaDef* area = set->Areas[a];
    TemplateContext area_context;
    area_context.Area = area;
    const StringList area_lines = Expanded(AfxAreaTpl.get(), area_context);
    if (AppendWithinRoom(area_lines, room, &used, &body) < area_lines.size()) {
      full = true;
      break;
    }
    for (const FileEntry& entry : set->Results[a]) {
      int64_t size = 0;
      StringList lines = FileEntryLines(*area, entry, AfxMaxDescLines, &size);
      lines.push_back("");
      // A file is listed whole, except a first one too long for any
      // message, which gets the lines that fit.
      const bool fits = used + BodySize(lines) <= room;
      if (fits || listed == 0) {
        if (AppendWithinRoom(lines, room, &used, &body) > 0) {
          ++listed;
          total_size += size;
        }
      }
      if (!fits) {
        full = true;
        break;
      }
    }
  }
  if (full) set->Truncated = true;
  set->Found = listed;

  body.push_back(FoundLine(set->Found, total_size));
  if (set->Truncated && set->FirstAnswer) body.push_back(GetMessage(kMsgOtherFilesNote));
  body.push_back("");
  body.insert(body.end(), footer.begin(), footer.end());
  return body;
}

void ProcessAllfixRequests() {
  if (LogLevel >= 2) LogLine("Processing allfix requests");
  {
    TOB request_area(AfxReqArea);
    std::unique_ptr<TOB> separate_answer_area;
    if (!AfxAnsArea.empty() && AfxAnsArea != AfxReqArea) {
      separate_answer_area = std::make_unique<TOB>(AfxAnsArea);
    }
    const TOB& answer_area = separate_answer_area ? *separate_answer_area : request_area;

    // All requests are read before the first answer is added: each answer
    // added to a Squish request area at its maximum removes the oldest
    // message, which would move the requests not yet read under the
    // reading loop's index.
    std::vector<PendingRequest> requests;
    const int32_t last = ReadRequests(request_area, &requests);
    const int32_t count_before = request_area.Base->MessageCount();
    int32_t answers = 0;
    for (const PendingRequest& pending : requests) {
      if (AnswerRequest(pending, answer_area)) ++answers;
    }

    // The scan pointer names the last message read.  When the answers
    // removed messages from the start of the request area, that message
    // has moved down by as many places.
    int32_t pointer = last;
    if (!separate_answer_area) {
      const int32_t removed = count_before + answers - request_area.Base->MessageCount();
      if (removed > 0) pointer = std::max(0, last - removed);
    }
    AfxScanPointer = pointer;
    // The answer area is closed before the request area.
  }
  if (LogLevel >= 2) LogLine("Allfix requests processed");
}

}  // namespace kes
