// The template language of the operator's text blocks: fields in braces,
// {NAME(arguments)}, replaced by figures of the file areas, the system and
// the message being composed.
#ifndef KESTRUNE_FILESERVICES_TEMPLATES_H_
#define KESTRUNE_FILESERVICES_TEMPLATES_H_

#include <string>
#include <vector>

#include "bases/message.h"
#include "fileservices/filearea.h"

namespace kes {

struct TemplateContext {
  FileAreaDef* Area = nullptr;                      // current file area
  const std::vector<FileAreaDef*>* Areas = nullptr;  // areas list
  TMessage* Message = nullptr;                       // message being composed
};

// Expands one line of a text block.
std::string ExpandTemplate(const std::string& line, const TemplateContext& context);
// Appends each line of block, expanded, to out; nothing when block is null
// (the keyword was not given).
void ExpandBlock(const StringList* block, const TemplateContext& context, StringList* out);
// Fills FileCount, TotalSize and AvgDate once per run (StatsDone).
void ComputeAreaStats(FileAreaDef* area);

}  // namespace kes

#endif  // KESTRUNE_FILESERVICES_TEMPLATES_H_
