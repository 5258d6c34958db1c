#pragma once

#include "core/language_table.h"
#include "service/exchange_buffer.h"
#include "service/pauser.h"
#include "service/service_transport.h"

namespace lumi {

// What the service operations work with besides the records: the exchange buffer, the language
// table, the network limits and the clock of their pauses.
struct ServiceEnvironment {
    ExchangeBuffer* buffer = nullptr;
    LanguageTable* language = nullptr;
    TransportLimits limits;
    Pauser* pauser = nullptr;
};

// The process-wide environment: the process-wide buffer and table, the default limits, real time.
// The windows' hand-off routines, which take only the AppContext, use it.
ServiceEnvironment& TheServiceEnvironment();

} // namespace lumi
