// Keeps the platform library non-empty while its facilities are added one by one.
namespace penwick::platform {}
