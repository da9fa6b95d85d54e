#pragma once

#include "camera/cameracap.h"
#include "camera/fakecapturebackend.h"
#include "foundation/appstate.h"

#include <memory>
#include <vector>

// The application's capture service started as the program starts it, on
// `backend` alone (no system cameras). Returns the back-end, which the
// service owns from now on.
inline FakeCaptureBackend* StartFakeCapture(AppState& state, std::unique_ptr<FakeCaptureBackend> backend)
{
    FakeCaptureBackend* fake = backend.get();
    state.cameraCap = MakeOwned<CameraCap>();
    state.cameraCap->SetBackend(std::move(backend));
    SystemCameraProvider none;
    none.list = [] { return std::vector<SystemCameraProvider::Entry>{}; };
    state.cameraCap->SetSystemCameraProvider(none);
    state.cameraCap->SetUseCaptureLibrary(true);
    state.cameraCap->Initialize(nullptr);
    return fake;
}
