#pragma once
// The start-up data check: run once by the program entry, after the
// windows are made and before the message loop, with the main window's
// logo control.
//
// In this order: no company file ("Sempresas.DAT" in the installation
// folder, the current folder) or no row gives False; the first row's logo
// is shown; "INITDIR.TXT", when present, is applied and posted; the folder
// settings are loaded; when the data folder holds no users table
// ("Susuarios.DAT") the administrator is told and the company file window
// opens in start-up mode, after which the folders are read again; the
// header texts and the installation's start-up texts are set; the company
// table is closed and the header is copied from a shared company file when
// FE_DIREMPRESA names one. True otherwise.
//
// Needs the central data module (SistemaFiles()). Engine errors and an
// unreadable "INITDIR.TXT" propagate (they end start-up).

#include "app/shell/data/CompanyStartup.h"

namespace tarvel::shell {

inline constexpr const char* kFoldersNotSetMessage =
    "Los directorios de datos para la aplicación no han sido indicados. Seleccione a continuación los "
    "directorios para el correcto funcionamiento de la aplicación.";

bool StartupDataCheck(ILogoControl& Imager);

// Makes the company file window owned by the application, in start-up
// mode, shows it modally and frees it.
void ShowCompanyFileAtStartup();

}  // namespace tarvel::shell
