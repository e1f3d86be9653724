// RESOURCE_MANAGER: the implementation "RESOURCE_MANAGER" of
// IRESOURCE_MANAGER.
//
// Providers are kept by protocol (byte order), several per protocol in the
// order they registered; they are not owned. Handlers are kept by name and
// owned: replaced, removed or destroyed with the manager. Descriptions are
// read at the ContentReady phase from the ".dsc" files of folder
// "description" of root "content"; their templates are the files
// "i18n\description\<template>.tmpl" of root "app". The command
// "get_description" (id in, text out) is then published in the model node
// "other". Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "kvcore/interface/iresource_manager.h"
#include "services/resources/descriptions.h"

class CALL_MODEL;

class RESOURCE_MANAGER : public IRESOURCE_MANAGER {
public:
    // Asks for the ContentReady phase callback when a program director
    // exists.
    RESOURCE_MANAGER();
    // Takes the command out of "other" and destroys the handlers.
    ~RESOURCE_MANAGER() override;

    void RegisterProvider(IRESOURCE_PROVIDER* provider) override;
    void UnregisterProvider(IRESOURCE_PROVIDER* provider) override;
    void RegisterHandler(const CSTRING& name, IRESOURCE_HANDLER* handler) override;
    void RemoveHandler(const CSTRING& name) override;
    FILE_STREAM* Resolve(const CSTRING& identifier) override;
    bool Exists(const CSTRING& identifier) override;
    int32_t CallHandler(const CSTRING& name, intptr_t argument) override;
    void SetBasePath(const WSTRING& path) override;
    void NotifyHandlers(intptr_t a, intptr_t b) override;
    void GetDescription(const WSTRING& id, WSTRING& text) override;

    // The ContentReady work: LoadDescriptions, then "get_description" into
    // "other".
    void OnContentReady();
    void LoadDescriptions();

    const DESCRIPTION_TABLE& GetDescriptions() const { return descriptions_; }
    CALL_MODEL* GetDescriptionCommand() const { return command_.get(); }

private:
    // The protocol of the identifier: the text before the first "://",
    // empty without one.
    static std::string ProtocolOf(const std::string& identifier);

    std::multimap<std::string, IRESOURCE_PROVIDER*> providers_;
    std::map<std::string, std::unique_ptr<IRESOURCE_HANDLER>> handlers_;
    DESCRIPTION_TABLE descriptions_;
    std::unique_ptr<CALL_MODEL> command_;
    bool published_ = false;
};
