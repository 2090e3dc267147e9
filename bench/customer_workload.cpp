// The edit that the compaction benchmark makes to observations.
#include "bench/customer_workload.h"

std::string LongerObservation(const std::string& before, uint32_t id) {
  std::string after = before;
  after += "\r\nRevisado no atendimento " + std::to_string(id) +
           ": cliente confirmou endereco, telefone e conta para credito; aguardando nova simulacao de parcelas "
           "e retorno do setor de cadastro com a margem atualizada.";
  return after;
}
