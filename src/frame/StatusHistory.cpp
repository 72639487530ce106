/*
 * Keeps three newest-first message lists capped at kMaxMessages: every text goes to the all list,
 * kinds 1 to 3 also go to the informational list, and error kinds also go to the errors list.
 */
#include "StatusHistory.h"

#include "common/StatusSink.h"

namespace frame {

void CStatusHistory::Push(std::deque<std::string>& list, const std::string& text) {
    list.push_front(text);
    // With 200 already held, the 201st push drops the oldest from the back.
    if (list.size() > kMaxMessages) list.pop_back();
}

void CStatusHistory::Add(const std::string& text, int kind) {
    Push(mAll, text);
    if (kind >= 1 && kind <= 3) Push(mInformational, text);
    if (common::IsErrorKind(kind)) Push(mErrors, text);
}

const std::deque<std::string>& CStatusHistory::Messages(List list) const {
    switch (list) {
    case List::Informational: return mInformational;
    case List::Errors: return mErrors;
    case List::All: break;
    }
    return mAll;
}

void CStatusHistory::Clear() {
    mAll.clear();
    mInformational.clear();
    mErrors.clear();
}

}  // namespace frame
