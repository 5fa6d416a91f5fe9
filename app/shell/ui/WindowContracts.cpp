/*
 * Keeps the interfaces declared for each window class name and answers whether a class has a given
 * one. RegisterWindowOf fills the map after registering the maker; WindowFulfils reads it.
 */
#include "app/shell/ui/WindowContracts.h"

#include <map>

namespace tarvel::shell {

namespace {
std::map<std::string, std::vector<std::type_index>>& Contracts() {
  // Created on first use, so a registration that runs during static initialisation finds the map
  // ready.
  static std::map<std::string, std::vector<std::type_index>> contracts;
  return contracts;
}
}  // namespace

QPointer<ui::TForm>& QuenzConsolidaDetallesForm() {
  static QPointer<ui::TForm> form;
  return form;
}

QPointer<ui::TForm>& QuenzUnitAnularForm() {
  static QPointer<ui::TForm> form;
  return form;
}

void RegisterWindowContracts(const std::string& ClassName, std::vector<std::type_index> Contracts_) {
  // Registering a name again replaces its interfaces; they are not added together.
  Contracts()[ClassName] = std::move(Contracts_);
}

bool WindowFulfils(const std::string& ClassName, std::type_index Contract) {
  if (!IsWindowRegistered(ClassName)) return false;
  // Answered before the map is read, so a class registered without interfaces still passes as a
  // plain form.
  if (Contract == std::type_index(typeid(ui::TForm))) return true;
  auto it = Contracts().find(ClassName);
  if (it == Contracts().end()) return false;
  for (const std::type_index& c : it->second)
    if (c == Contract) return true;
  return false;
}

}  // namespace tarvel::shell
