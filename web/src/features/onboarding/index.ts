// Public entry of the onboarding feature: what other features (and the app) use of it.
export { AutomationPage } from './automation-page';
export { GettingStartedCard } from './getting-started-card';
export { useOnboarding, type OnboardingState, type OnboardingStep } from './use-onboarding';
export { WelcomePage } from './welcome-page';
