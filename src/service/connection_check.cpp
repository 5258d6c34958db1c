/*
 * Runs an authentication exchange with a fixed test document name and a placeholder number swapped
 * into the session, then puts the caller's values back.
 */
#include "service/connection_check.h"

namespace lumi {

namespace {

constexpr std::u16string_view kCheckDocument = u"test_res_1_1.tif";
constexpr std::u16string_view kPlaceholderNumber = u"+15550100";

} // namespace

FaxActionResult RunConnectionCheck(ServiceEnvironment& env, FaxSession& session) {
    const Text<kPathWidth> document = session.documentPath;
    const Text<kNameWidth> firstNumber = session.numbers[0];
    session.documentPath = kCheckDocument;
    session.numbers[0] = kPlaceholderNumber;
    session.clearResultBlock();
    const FaxActionResult result = RunFaxAction(env, session, FaxAction::Authenticate);
    // Put back before the outcome is looked at, so a failed check still leaves the session's own
    // document and number.
    session.documentPath = document;
    session.numbers[0] = firstNumber;
    // A check that was never sent must not read as a success.
    if (!result.succeeded && session.errorCode == 0) {
        session.errorCode = kCheckNotSent;
    }
    return result;
}

} // namespace lumi
