// The calls of sign-in through the system's browser: the device flow (a code to confirm elsewhere, then
// polling) and the provider flow (a start, then a finish with the ticket that came back as a link).
import type { DevicePollAnswer, DeviceStartAnswer, ProviderStartAnswer, SessionAnswer } from '../../../../../protocol/src/api';
import { api } from '../../../shared/api/api-client';
import { sessionMode } from '../../../shared/api/server-origin';

/** `provider` null: sign-in by e-mail address. */
export function startDeviceSignIn(provider: string | null, signal: AbortSignal): Promise<DeviceStartAnswer> {
  return api.post<DeviceStartAnswer>('/auth/device/start', provider ? { provider } : {}, { signal });
}

export function pollDeviceSignIn(deviceCode: string, proof: string | null, signal: AbortSignal): Promise<DevicePollAnswer> {
  return api.post<DevicePollAnswer>('/auth/device/poll', { deviceCode, ...(proof ? { proof } : {}), session: sessionMode() }, { signal });
}

export function startGoogleSignIn(signal: AbortSignal): Promise<ProviderStartAnswer> {
  return api.post<ProviderStartAnswer>('/auth/google/start', {}, { signal });
}

export function finishGoogleSignIn(id: string, ticket: string, proof: string, signal: AbortSignal): Promise<SessionAnswer> {
  return api.post<SessionAnswer>('/auth/google/finish', { id, ticket, proof, session: sessionMode() }, { signal });
}
