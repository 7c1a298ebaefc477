/**
 * The English keyed texts compiled into the application. Screens add their
 * keys here as they are built; every other language starts from these texts
 * and replaces them from its compiled-in set and its chunk.
 */
export const EN_STRINGS: Record<string, string> = {
  // Server error codes (errorText).
  'error.account_conflict': 'This email is tied to a different account.',
  'error.already_linked': 'That bot is already linked to this team.',
  'error.apple_cancelled': 'Apple sign-in was cancelled.',
  'error.apple_email_unverified': "That Apple account's email is not verified.",
  'error.apple_failed': 'Apple sign-in failed. Try again.',
  'error.billing_unavailable': 'Cannot reach the bot service right now. Try again in a moment.',
  'error.bot_dm_owner_only': 'Only the owner can open a DM with this bot.',
  'error.bot_not_found': 'That bot could not be found.',
  'error.disabled_in_vellicor_mode': 'That feature is not available on this server.',
  'error.email_in_use': 'That email is already used by another account.',
  'error.email_not_verified': 'Verify your account email first.',
  'error.forbidden': 'Guests cannot link bots.',
  'error.generic': 'Something went wrong. Try again.',
  'error.google_cancelled': 'Google sign-in was cancelled.',
  'error.google_email_unverified': "That Google account's email is not verified.",
  'error.google_failed': 'Google sign-in failed. Try again.',
  'error.guest_read_only': "Guests can read and chat, but can't change that.",
  'error.invalid_request': 'Check what you entered.',
  'error.invalid_token': 'Your sign-in is not valid.',
  'error.login_expired': 'The sign-in expired. Try again.',
  'error.vellicor_account_required': 'This account is not connected to a bot computer yet.',
  'error.vellicor_disabled': 'This server is not connected to bot workspaces yet.',
  'error.no_workspace_selected': 'Pick a team first.',
  'error.not_agent_owner': "Only the bot's owner can change that.",
  'error.not_found': 'Not found.',
  'error.rate_limited': 'Too many requests. Try again in a moment.',
  'error.registration_closed': 'New sign-ups are closed. Sign in with an existing account.',

  // Shell texts.
  'shell.bootError': 'The server address is not valid: {error}',
  'shell.secretDown': "Couldn't save your sign-in on this device. You'll need to sign in again after closing the app.",
  'shell.notice.other_workspace': 'That link is for another team. Switch teams and open it again.',
  'shell.notice.not_found': 'That conversation could not be found.',
  'shell.notice.update_failed': "Couldn't install the update. We'll offer it again later.",
  'shell.dismiss': 'Dismiss',
  'shell.update': 'Version {version} is available. Restart to install it.',
  'shell.update.apply': 'Restart',
  'shell.update.check': 'Check for updates',
  'shell.update.install': 'Update and restart',
  'shell.update.checking': 'Checking for updates…',
  'shell.update.installing': 'Installing…',
  'shell.update.current': "You're up to date.",
  'shell.update.checkFailed': "Couldn't check for updates. Try again.",
  'shell.update.disabled': 'Automatic updates are unavailable in this build.',

  // Drawing failures.
  'errors.boundary.title': 'Something went wrong',
  'errors.boundary.body': 'An error occurred while drawing this screen. Reloading usually fixes it.',
  'errors.boundary.reload': 'Reload',

  // Language choice.
  'ui.language': 'Language',
  'ui.systemDefault': 'System default',
  'ui.chooseYourDisplayLanguageThisIsSavedOnThisDevice': 'Choose your display language. This is saved on this device.',
  'ui.starting': 'Starting…',

  // Frame and sign-in.
  'ui.accountName': 'Account · {name}',
  'ui.members': 'Members',
  'ui.settings': 'Settings',
  'ui.billing': 'Billing',
  'ui.signOutName': 'Sign out ({name})',
  'login.title': 'Sign in with your existing account',
  'login.sub': 'Connect your existing account to continue team chat.',
  'ui.welcomeBack': 'Welcome back',
  'ui.signInToYourWorkspace': 'Sign in to your workspace.',
  'login.unreachable': 'Could not reach the server. Check your connection and try again.',
  'login.tryAgain': 'Try again',
  'login.or': 'or',
  'ui.email': 'Email',
  'ui.password': 'Password',
  'ui.forgotYourPassword': 'Forgot your password?',
  'ui.signIn': 'Sign in',
  'ui.noWorkspaceYet': 'No workspace yet?',
  'ui.createOne': 'Create one',
  'login.google': 'Continue with Google',
  'login.github': 'Continue with GitHub',
  'login.email': 'Sign in or sign up with email',
  'login.apple': 'Continue with Apple',
  'login.code': 'Approval code',
  'login.open': 'Open sign-in or sign-up',
  'login.copy': 'Copy link',
  'login.copied': 'Copied',
  'login.waiting': 'Sign in and approve the connection in the new window. If it did not open, use the button above.',
  'login.cancel': 'Cancel',
  'login.foot': 'Google or GitHub creates your account on first sign-in. With email, choose Sign up and verify your email.',
  'invite.accountHint': 'To test with another account, open this invite in a private window and sign in.',
  'login.expired': 'The code expired.',
  'login.denied': 'Approval was denied.',
  'login.googleWaiting': 'Finish signing in with Google in your browser, then you\'ll come back here.',
  'login.googleOpen': 'Open the browser again',
  'login.helpTrouble': 'Having trouble signing in?',
  'login.helpThanks': "Thanks — we'll look into it.",

  // Usage statistics consent.
  'stats.label': 'Send anonymous usage statistics (optional)',
  'stats.hint': 'Only installs, login button presses and why a login failed. No chats, no account details. Off by default.',

  // The frame's menu, rail and new-workspace dialog.
  'ui.closeMenu': 'Close menu',
  'ui.openMenu': 'Open menu',
  'ui.admin': 'admin',
  'ui.getTidewren': 'Get Tidewren →',
  'ui.createANewWorkspace': 'Create a new workspace',
  'ui.newWorkspace': 'New workspace',
  'ui.youLlBeAdminChannelsDmsAndAgentsAreScopedToIt': "You'll be admin; channels, DMs, and agents are scoped to it.",
  'ui.sideProject': 'Side Project',
  'ui.creating': 'Creating…',
  'ui.createWorkspace': 'Create workspace',
  'ui.cancel': 'Cancel',
};

/** English texts of the billing screens (filled in with those screens). */
export const EN_BILLING: Record<string, string> = {};
/** English texts of the bot-workspace screens (filled in with those screens). */
export const EN_WORKSPACE: Record<string, string> = {};
